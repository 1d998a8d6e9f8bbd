/*
 * Checks saving, loading, viewing and the save on closing with real files in a temporary
 * directory. The table's address column is written as 28 numbered lines in piece order, and
 * loading puts them back by line position. The fake window supplies the program directory, from
 * which the path of the file follows, and collects the statuses, boxes and launches. Failures are
 * forced by a directory or plain file standing in the way, or by a lowered file size limit. Many
 * tests end by listing the directory, which shows whether a temporary or backup file was left
 * behind.
 */
#include "records/record_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/poll.h"
#include "core/texts.h"
#include "tests/support/fakes.h"

namespace pelkora {
namespace {

namespace fs = std::filesystem;
using testing::Entries;
using testing::FakeWindow;
using testing::InitialFile;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

class RecordFileTest : public ::testing::Test {
 protected:
  // Has to happen before the first use of the path, otherwise the file would not lie in the
  // temporary directory.
  RecordFileTest() { window.SetProgramDirectory(dir.Path()); }

  // RecordPath gives a GBK text, while the file system is addressed with the UTF-8 name that
  // NativePath makes of it.
  fs::path FilePath() const { return NativePath(records.RecordPath()); }
  std::string FileBytes() const { return ReadFileBytes(FilePath().string()); }
  void WriteFile(const std::string& bytes) { WriteFileBytes(FilePath().string(), bytes); }
  Text Message(const char* prefix, const char* suffix) {
    return JoinTexts(prefix, dir.Path(), "/地址记录.txt", suffix);
  }
  // Compares all three columns with a newly built table, so a load that touches the number or time
  // column is noticed as well.
  void ExpectUnchanged(const ResultTable& t) {
    const ResultTable fresh;
    for (int r = 0; r < SlotCount; ++r) {
      for (int c = 0; c < 3; ++c) EXPECT_EQ(t.GetCell(r, c), fresh.GetCell(r, c));
    }
  }

  TempDir dir;
  FakeWindow window;
  ResultTable table;
  // Declared after the table and the window because it is built from them. It works on these very
  // objects: cells and directories changed later show up in the next save.
  RecordFile records{table, window};
};

TEST(RecordPaths, GbkTextsBecomeUtf8NamesAndBack) {
  const Text gbk = "/tmp/拼图/地址记录.txt";
  // A u8 literal has its own character type, so it is cast to be compared with the plain bytes of
  // the path.
  const auto utf8 = reinterpret_cast<const char*>(u8"/tmp/拼图/地址记录.txt");
  EXPECT_EQ(NativePath(gbk).native(), utf8);
  EXPECT_EQ(PathText(fs::path(utf8)), gbk);
  EXPECT_EQ(NativePath("/plain/ascii").native(), "/plain/ascii");
  // Bytes that do not convert are kept as a mark, the rest goes on.
  EXPECT_EQ(NativePath("a\x81\x20"
                       "b")
                .native(),
            "a? b");
  // The byte starts a two-byte character that never ends, and becomes a single mark.
  EXPECT_EQ(NativePath("a\xC3").native(), "a?");
  EXPECT_EQ(PathText(fs::path("x\xFFy")), "x?y");
  // U+E855, one of the 24 characters of the Private Use Area that GB18030
  // has no bytes for, is marked byte by byte; its neighbour converts
  // (fuzzing: a round trip of valid UTF-8 expected them all back).
  EXPECT_EQ(PathText(fs::path("x\xEE\xA1\x95y")), "x???y");
  // One code point above the character in the previous check, and this one survives the way to GBK
  // and back.
  EXPECT_EQ(NativePath(PathText(fs::path("x\xEE\xA1\x96y"))).native(), "x\xEE\xA1\x96y");
}

TEST_F(RecordFileTest, PathAndTextsNameTheProgramDirectory) {
  EXPECT_EQ(records.RecordPath(), dir.Path() + "/地址记录.txt");
  records.SaveRecordsWithStatus();
  EXPECT_EQ(window.Statuses(), std::vector<Text>{Message("文件：“", "”保存完毕！")});
}

TEST_F(RecordFileTest, SavesTheInitialTableAsTwentyEightLines) {
  EXPECT_TRUE(records.SaveRecords());
  EXPECT_EQ(FileBytes(), InitialFile());
  // SaveRecords reports through its return value only; the status text belongs to
  // SaveRecordsWithStatus.
  EXPECT_TRUE(window.Statuses().empty());
  // Nothing but the file is left in the directory.
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{FilePath().filename().string()});
}

TEST_F(RecordFileTest, SavesCellBytesExactlyAndReplacesTheOldFile) {
  // Longer than the table's text, so old bytes would remain at the end if the file were
  // overwritten without being cut.
  WriteFile(std::string(5000, 'x'));
  table.SetCell(0, AddressColumn, "http://h/act_enter.php?a=1&id=1");
  table.SetCell(9, AddressColumn, "");
  table.SetCell(27, AddressColumn, "a、b");
  table.SetCell(27, TimeColumn, "2006年1月1日0时0分0秒");
  ASSERT_TRUE(records.SaveRecords());
  // The separator 、 is spelled as its two GBK bytes here, which pins the encoding of the file
  // itself.
  std::string expected = "1\xA1\xA2http://h/act_enter.php?a=1&id=1\r\n";
  for (int k = 2; k <= 28; ++k) {
    expected += std::to_string(k) + (k == 10 ? "、" : k == 28 ? "、a、b" : "、没有记录") + "\r\n";
  }
  EXPECT_EQ(FileBytes(), expected);
  EXPECT_EQ(records.RecordBytes(), expected);
}

// Every row holding the longest address a reply can give: what the save
// writes, the next start loads whole, as the file saved here (no backup).
TEST_F(RecordFileTest, TheLongestAddressesSurviveARestart) {
  for (int r = 0; r < SlotCount; ++r) {
    Text reply = JoinTexts(EventBaseAddress, PicturePath, "?id=", NumberToText(r + 1), "&t=");
    // Fills the reply up to its limit, so the address is the entire reply. Letters vary by row,
    // and the ids still differ where letters repeat: rows 0 and 26 both use 'a'.
    reply.append(MaxReplyBytes - reply.size(), static_cast<char>('a' + r % 26));
    const std::optional<PieceSighting> sighting = ParseReply(reply);
    ASSERT_TRUE(sighting);
    ASSERT_EQ(sighting->address.size(), MaxReplyBytes);
    table.RecordSighting(sighting->row, sighting->address, "t");
  }
  ASSERT_TRUE(records.SaveRecords());
  const std::string saved = FileBytes();
  // Compared inside a truth check so that a failure does not print these very long texts.
  ASSERT_TRUE(saved == records.RecordBytes());
  EXPECT_LE(saved.size(), RecordByteBudget);

  // A second window and an empty table play the restarted program; only the file connects them to
  // the first.
  FakeWindow restarted;
  restarted.SetProgramDirectory(dir.Path());
  ResultTable loaded;
  RecordFile again(loaded, restarted);
  again.LoadRecords();
  for (int r = 0; r < SlotCount; ++r) {
    EXPECT_TRUE(loaded.GetCell(r, AddressColumn) == table.GetCell(r, AddressColumn)) << "row " << r;
  }
  // The plain success text, without the remark about a differing format, shows that the file was
  // recognised as one saved here.
  EXPECT_EQ(restarted.Statuses(), std::vector<Text>{Message("自动载入地址记录：“", "”成功")});
  // Closing saves again. Since the file was in its own form, the bytes stay the same and no backup
  // appears beside it.
  EXPECT_TRUE(again.ConfirmClose());
  EXPECT_TRUE(FileBytes() == saved);
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{FilePath().filename().string()});
}

TEST_F(RecordFileTest, ChineseProgramDirectoryIsAUtf8DirectoryOnDisk) {
  const fs::path sub = fs::path(dir.Path()) / reinterpret_cast<const char*>(u8"拼图 工具");
  fs::create_directory(sub);
  // The same directory as above, now as the GBK text the window hands out.
  window.SetProgramDirectory(dir.Path() + "/拼图 工具");
  ASSERT_TRUE(records.SaveRecords());
  EXPECT_EQ(Entries(sub),
            std::vector<std::string>{reinterpret_cast<const char*>(u8"地址记录.txt")});
  ResultTable loaded;
  RecordFile(loaded, window).LoadRecords();
  EXPECT_EQ(window.LastStatus(),
            JoinTexts("自动载入地址记录：“", dir.Path(), "/拼图 工具/地址记录.txt”成功"));
}

TEST_F(RecordFileTest, SavedColumnLoadsBackIntoAFreshTable) {
  // The separator inside these addresses must survive: only the first one in a line ends the
  // number. Rows in between keep the initial text, which has to load back too.
  for (int r = 0; r < SlotCount; r += 3)
    table.SetCell(r, AddressColumn, "addr、" + std::to_string(r));
  table.SetCell(4, TimeColumn, "time");
  ASSERT_TRUE(records.SaveRecords());

  ResultTable loaded;
  RecordFile(loaded, window).LoadRecords();
  for (int r = 0; r < SlotCount; ++r) {
    EXPECT_EQ(loaded.GetCell(r, AddressColumn), table.GetCell(r, AddressColumn)) << r;
    // Times are not part of the file, so even row 4, which had one when saved, comes back empty.
    EXPECT_EQ(loaded.GetCell(r, TimeColumn), "") << r;
    EXPECT_EQ(loaded.GetCell(r, NumberColumn), table.GetCell(r, NumberColumn)) << r;
  }
  EXPECT_EQ(window.LastStatus(), Message("自动载入地址记录：“", "”成功"));
}

TEST_F(RecordFileTest, LoadEdgeCases) {
  std::string many;
  std::vector<Text> manyRows;
  for (int k = 1; k <= 31; ++k) {
    many += std::to_string(k) + "、L" + std::to_string(k) + "\r\n";
    if (k <= 28) manyRows.push_back("L" + std::to_string(k));
  }
  // Some results need tracing. A line without a separator loses its first two bytes, the length of
  // a separator: "abcdef" gives "cdef", "ab" and "x" give nothing. CR LF, a lone LF and a lone CR
  // each end one line, so "1、a\r\n\n3、c\r\r\n" has four lines, the second and fourth empty. A zero
  // byte drops only the rest of its own line; the explicit length of 12 keeps it in the string and
  // stops before the last line end.
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Text> rows;  // column 1 of the first rows; the rest keep theirs
  } cases[] = {
      {"empty file", "", {}},
      {"fewer lines", "1、a\r\n2、b\r\n", {"a", "b"}},
      {"more lines", many, manyRows},
      {"number ignored", "5、a\r\n9、b\r\n7、x\r\n", {"a", "b", "x"}},
      {"no separator", "abcdef\r\nab\r\nx\r\n", {"cdef", "", ""}},
      {"empty line and empty cell", "\r\n2、\r\n3、c\r\n", {"", "", "c"}},
      {"separator inside the cell", "1、x、y\r\n", {"x、y"}},
      {"no record text", "1、a\r\n2、没有记录\r\n3、c\r\n", {"a", "没有记录", "c"}},
      {"last line without line end", "1、a\r\n2、b", {"a", "b"}},
      {"lone LF", "1、a\n2、b\n", {"a", "b"}},
      {"lone CR", "1、a\r2、b\r", {"a", "b"}},
      {"mixed line ends", "1、a\r\n\n3、c\r\r\n", {"a", "", "c", ""}},
      {"zero byte ends the text", std::string("1、a\0b\r\n2、c\r\n", 12), {"a", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(c.bytes);
    ResultTable loaded;
    // A window for each case, so its status list holds the message of this load alone.
    FakeWindow w;
    w.SetProgramDirectory(dir.Path());
    RecordFile(loaded, w).LoadRecords();
    for (int r = 0; r < SlotCount; ++r) {
      // Rows beyond the lines of the file keep the initial text; an empty file therefore changes
      // nothing.
      const Text expected = r < static_cast<int>(c.rows.size()) ? c.rows[r] : Text(NoRecordText);
      EXPECT_EQ(loaded.GetCell(r, AddressColumn), expected) << "row " << r;
      EXPECT_EQ(loaded.GetCell(r, TimeColumn), "");
    }
    // None of these is in the form saved here: the load says so.
    EXPECT_EQ(w.Statuses(), std::vector<Text>{Message("自动载入地址记录：“",
                                                      "”成功（格式不符，保存前将保留原文件）")});
  }
}

TEST_F(RecordFileTest, NoFileLoadsNothingAndSaysNothing) {
  records.LoadRecords();
  ExpectUnchanged(table);
  EXPECT_TRUE(window.Journal().empty());
}

TEST_F(RecordFileTest, UnopenableFileIsReported) {
  fs::create_directory(FilePath());
  records.LoadRecords();
  ExpectUnchanged(table);
  EXPECT_EQ(window.Statuses(),
            std::vector<Text>{Message("文件：“", "”打开失败！（保存前将保留原文件）")});
  // A directory cannot be kept as a backup, so nothing replaces it.
  WriteFileBytes((FilePath() / "keep").string(), "old");
  EXPECT_FALSE(records.SaveRecords());
  EXPECT_EQ(ReadFileBytes((FilePath() / "keep").string()), "old");
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{FilePath().filename().string()});
}

TEST_F(RecordFileTest, FailedSaveIsReportedAndLeavesNoTemporaryFile) {
  // The record path is taken by a non-empty directory: the new file cannot
  // be put in its place, whoever runs the test.
  fs::create_directory(FilePath());
  WriteFileBytes((FilePath() / "keep").string(), "old");
  EXPECT_FALSE(records.SaveRecords());
  records.SaveRecordsWithStatus();
  // Two saves failed but only one status appears, because the first call was the silent one.
  EXPECT_EQ(window.Statuses(), std::vector<Text>{Message("文件：“", "”记录失败！")});
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{FilePath().filename().string()});
  EXPECT_EQ(ReadFileBytes((FilePath() / "keep").string()), "old");
}

TEST_F(RecordFileTest, SaveFailsWhereTheDirectoryCannotExist) {
  // A plain file stands where a parent directory is needed, so "sub" cannot be created below it.
  WriteFileBytes(dir.Path() + "/plain", "x");
  window.SetProgramDirectory(dir.Path() + "/plain/sub");
  EXPECT_FALSE(records.SaveRecords());
}

// Lowers the file size limit of the process for its lifetime, with the
// signal for exceeding it ignored, so that writes past the limit fail.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    // The signal is ignored before the limit drops and restored after the limit is lifted again.
    // In between, its default action would end the whole test process instead of making a write
    // fail.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = old_;
    // Only the soft limit is changed, so the destructor can raise it again without special rights.
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

TEST_F(RecordFileTest, WriteThatFailsMidwayKeepsTheOldFile) {
  const std::string old = InitialFile();
  WriteFile(old);
  // 28 cells of 200 bytes make at least 5600 bytes, far above the limit of 1000, so writing starts
  // and then fails partway.
  for (int r = 0; r < SlotCount; ++r) table.SetCell(r, AddressColumn, std::string(200, 'n'));
  {
    FileSizeLimit limit(1000);
    EXPECT_FALSE(records.SaveRecords());
  }
  EXPECT_EQ(FileBytes(), old);
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{FilePath().filename().string()});
  // The same save succeeds once the limit is gone, so the failed attempt left nothing that blocks
  // a later one.
  EXPECT_TRUE(records.SaveRecords());
  EXPECT_EQ(FileBytes(), records.RecordBytes());
}

TEST_F(RecordFileTest, ResortedListIsSavedInPieceOrder) {
  // The list as a header click may leave it: rows in reverse piece order.
  for (int r = 0; r < SlotCount; ++r) {
    // Row 0 gets piece 28 and row 27 gets piece 1. The save must go by the number column, because
    // going by row would write the lines backwards.
    const int piece = SlotCount - r;
    table.SetCell(r, NumberColumn, (piece < 10 ? "0" : "") + std::to_string(piece));
    table.SetCell(r, AddressColumn, "piece" + std::to_string(piece));
  }
  ASSERT_TRUE(records.SaveRecords());
  const std::string bytes = FileBytes();
  EXPECT_TRUE(bytes.starts_with("1、piece1\r\n2、piece2\r\n"));
  EXPECT_TRUE(bytes.ends_with("\r\n28、piece28\r\n"));

  ResultTable loaded;
  // The fresh table is in piece order, so piece r + 1 is expected in row r whatever the order was
  // when saving.
  RecordFile(loaded, window).LoadRecords();
  for (int r = 0; r < SlotCount; ++r) {
    EXPECT_EQ(loaded.GetCell(r, AddressColumn), "piece" + std::to_string(r + 1));
  }
}

TEST_F(RecordFileTest, ConfirmCloseAsksOnlyWhenTheSaveFails) {
  // Closing saves first and asks nothing when that works.
  EXPECT_TRUE(records.ConfirmClose());
  EXPECT_TRUE(window.MessageBoxes().empty());
  EXPECT_EQ(FileBytes(), InitialFile());

  fs::remove(FilePath());
  fs::create_directory(FilePath());
  WriteFileBytes((FilePath() / "keep").string(), "x");
  // The answers are used in this order: No keeps the program open and gives false, Yes closes it
  // despite the failed save and gives true.
  window.QueueAnswer(IdNo);
  window.QueueAnswer(IdYes);
  EXPECT_FALSE(records.ConfirmClose());
  EXPECT_TRUE(records.ConfirmClose());
  const auto boxes = window.MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& box : boxes) {
    EXPECT_EQ(box.text, "自动保存纪录失败，是否强制关闭？");
    EXPECT_EQ(box.flags, 20);
    EXPECT_EQ(box.title, "错误");
  }
  EXPECT_TRUE(window.Statuses().empty());
}

TEST_F(RecordFileTest, ViewStartsTheEditorOrSaysThereIsNoFile) {
  records.ViewRecords();
  EXPECT_TRUE(window.Launches().empty());
  const auto boxes = window.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, Message("打开文件：“", "”失败"));
  EXPECT_EQ(boxes[0].flags, MbOk);
  EXPECT_EQ(boxes[0].title, "");

  ASSERT_TRUE(records.SaveRecords());
  records.ViewRecords();
  const auto launches = window.Launches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].program, "notepad.exe");
  EXPECT_EQ(launches[0].argument, dir.Path() + "/地址记录.txt");
  // Still the one box from the first attempt: with the file present, viewing only starts the
  // editor.
  EXPECT_EQ(window.MessageBoxes().size(), 1u);
}

// Checks that `bytes` is a whole record file: 28 lines "k、cell" + CR LF,
// each cell one that the writer thread can have put there.
void ExpectWholeFile(const std::string& bytes) {
  // `pos` moves over the expected number, the cell and the line end in turn, so a missing,
  // shortened or mixed line throws off the comparison for the next number.
  size_t pos = 0;
  for (int k = 1; k <= SlotCount; ++k) {
    const std::string head = std::to_string(k) + "、";
    // Ends this function at the first wrong line, since the positions after it mean nothing.
    ASSERT_EQ(bytes.compare(pos, head.size(), head), 0) << "line " << k << " in:\n" << bytes;
    pos += head.size();
    const size_t end = bytes.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos) << "line " << k;
    const std::string cell = bytes.substr(pos, end - pos);
    EXPECT_TRUE(cell == NoRecordText || cell.starts_with("http://e/")) << cell;
    pos = end + 2;
  }
  EXPECT_EQ(pos, bytes.size());
}

TEST_F(RecordFileTest, ConcurrentSavesNeverLeaveATornFile) {
  // The reader needs a whole file from its first look, so one is saved before the threads start.
  ASSERT_TRUE(records.SaveRecords());
  std::atomic<bool> done{false};
  std::thread writer([&] {
    // Keeps changing the cells while the others work. Addresses vary by up to 49 bytes, so
    // successive saves differ in length and a mixture of two would not parse.
    for (int i = 0; !done; ++i) {
      table.RecordSighting(i % SlotCount, "http://e/" + std::string(i % 50, 'p'), "t");
    }
  });
  std::vector<std::thread> savers;
  for (int t = 0; t < 4; ++t) {
    // Four threads save to the same path 25 times each, and all 100 saves have to succeed, not
    // just the last.
    savers.emplace_back([&] {
      for (int i = 0; i < 25; ++i) EXPECT_TRUE(records.SaveRecords());
    });
  }
  // Reads without any lock shared with the savers, so each read must find either the old file or
  // the new one, complete.
  std::thread reader([&] {
    for (int i = 0; i < 200; ++i) ExpectWholeFile(FileBytes());
  });
  for (auto& s : savers) s.join();
  reader.join();
  // Set after the savers and the reader are done, so the table changes during all of their work,
  // and before the join, since the writer stops only on this flag.
  done = true;
  writer.join();
  ExpectWholeFile(FileBytes());
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{FilePath().filename().string()});
}

}  // namespace
}  // namespace pelkora
