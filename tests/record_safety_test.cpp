// The record file is the user's only data: whatever is found at its path is
// kept, reads of it are bounded, and saves keep its mode, its link and its
// directory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "core/texts.h"
#include "records/instance_lock.h"
#include "records/record_file.h"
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

// The lines of a record file as an editor on Linux saves them: UTF-8.
std::string Utf8File(bool byteOrderMark,
                     const std::string& firstCell = "http://e/act_enter.php?x=1&id=1") {
  const auto separator = reinterpret_cast<const char*>(u8"、");
  std::string bytes = byteOrderMark ? "\xEF\xBB\xBF" : "";
  bytes += std::string("1") + separator + firstCell + "\n";
  bytes += std::string("2") + separator + reinterpret_cast<const char*>(u8"没有记录") + "\n";
  bytes += std::string("3") + separator + "http://e/act_enter.php?x=3&id=3\n";
  return bytes;
}

// Reads as the program does, but a file that is there cannot be opened while
// `refuse` holds, as if the platform refused it.
RecordFile::Reader RefusingReader(const bool& refuse) {
  return [&refuse](const fs::path& path, int lineCount) {
    if (!refuse || !PathExists(path)) return ReadRecordFile(path, lineCount);
    RecordFileContent content;
    content.state = RecordFileContent::State::Unreadable;
    return content;
  };
}

class RecordSafetyTest : public ::testing::Test {
 protected:
  RecordSafetyTest() { window.SetProgramDirectory(dir.Path()); }

  fs::path FilePath() const { return NativePath(records.RecordPath()); }
  fs::path BackupPath(const char* suffix = ".bak") const {
    return NativePath(records.RecordPath() + suffix);
  }
  Text Kept(const char* suffix = ".bak") const {
    return JoinTexts("原文件已保留为：“", records.RecordPath(), suffix, "”");
  }
  // The file is exactly what a save of the table writes.
  void ExpectSavedForm() {
    EXPECT_EQ(fs::symlink_status(FilePath()).type(), fs::file_type::regular);
    EXPECT_EQ(ReadFileBytes(FilePath().string()), records.RecordBytes());
  }

  TempDir dir;
  FakeWindow window;
  ResultTable table;
  RecordFile records{table, window};
};

// Each bad file is found at start-up, loaded and the window closed (the
// save on close): the original stays on disk as the backup, byte for byte.
TEST_F(RecordSafetyTest, ABadFileIsKeptBeforeTheFirstSaveReplacesIt) {
  std::string garbage(64 << 10, '\0');
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919) >> 3);
  std::string tooMany;
  for (int k = 1; k <= 10000; ++k)
    tooMany += std::to_string(k) + "、a" + std::to_string(k) + "\r\n";
  const std::string commented = "# 我的拼图\r\n" + InitialFile();
  const std::string hugeLine(3 * RecordByteBudget, 'h');
  // The saved form but for one cell longer than any reply gives.
  const std::string longCell(MaxRecordCellBytes + 1, 'c');
  const std::string longCellFile =
      "1、" + longCell + InitialFile().substr(InitialFile().find("\r\n"));
  const bool loaded = true, openFailed = false;

  enum class Kind { Bytes, Refused, Fifo, LinkToZero };
  struct Case {
    const char* name;
    Kind kind;
    std::string bytes;
    bool loads;
    std::vector<Text> rows;  // column 1 of the first rows after loading
  } cases[] = {
      {"garbage", Kind::Bytes, garbage, loaded, {}},
      {"too many lines", Kind::Bytes, tooMany, loaded, {"a1", "a2"}},
      // The comment takes line 1: the rest loads one row off, but the file
      // itself is kept.
      {"comment line", Kind::Bytes, commented, loaded, {"我的拼图", "没有记录"}},
      {"UTF-8",
       Kind::Bytes,
       Utf8File(false),
       loaded,
       {"http://e/act_enter.php?x=1&id=1", "没有记录", "http://e/act_enter.php?x=3&id=3"}},
      {"UTF-8 with a byte-order mark",
       Kind::Bytes,
       Utf8File(true),
       loaded,
       {"http://e/act_enter.php?x=1&id=1", "没有记录", "http://e/act_enter.php?x=3&id=3"}},
      {"one huge line", Kind::Bytes, hugeLine, loaded, {}},
      {"a cell longer than any reply",
       Kind::Bytes,
       longCellFile,
       loaded,
       {longCell.substr(0, MaxRecordCellBytes), "没有记录"}},
      {"unreadable", Kind::Refused, InitialFile(), openFailed, {"没有记录"}},
      {"FIFO", Kind::Fifo, "", openFailed, {"没有记录"}},
      {"link to /dev/zero", Kind::LinkToZero, "", openFailed, {"没有记录"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    FakeWindow w;
    w.SetProgramDirectory(d.Path());
    ResultTable t;
    bool refused = false;
    RecordFile r(t, w, RefusingReader(refused));
    const fs::path file = NativePath(r.RecordPath());
    const fs::path backup = NativePath(r.RecordPath() + ".bak");
    switch (c.kind) {
      case Kind::Bytes:
        WriteFileBytes(file.string(), c.bytes);
        break;
      case Kind::Refused:
        WriteFileBytes(file.string(), c.bytes);
        refused = true;
        break;
      case Kind::Fifo:
        ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
        break;
      case Kind::LinkToZero:
        fs::create_symlink("/dev/zero", file);
        break;
    }

    r.LoadRecords();
    EXPECT_EQ(w.Statuses(),
              std::vector<Text>{c.loads ? JoinTexts("自动载入地址记录：“", r.RecordPath(),
                                                    "”成功（格式不符，保存前将保留原文件）")
                                        : JoinTexts("文件：“", r.RecordPath(),
                                                    "”打开失败！（保存前将保留原文件）")});
    for (int row = 0; row < SlotCount; ++row) {
      EXPECT_LE(t.GetCell(row, AddressColumn).size(), MaxRecordCellBytes);
      if (row < static_cast<int>(c.rows.size())) {
        EXPECT_EQ(t.GetCell(row, AddressColumn), c.rows[row]) << "row " << row;
      }
    }

    EXPECT_TRUE(r.ConfirmClose());
    EXPECT_TRUE(w.MessageBoxes().empty());
    EXPECT_EQ(w.LastStatus(), JoinTexts("原文件已保留为：“", r.RecordPath(), ".bak”"));
    EXPECT_EQ(ReadFileBytes(file.string()), r.RecordBytes());
    switch (c.kind) {
      case Kind::Bytes:
      case Kind::Refused:
        EXPECT_EQ(ReadFileBytes(backup.string()), c.bytes);
        break;
      case Kind::Fifo:
        EXPECT_EQ(fs::symlink_status(backup).type(), fs::file_type::fifo);
        break;
      case Kind::LinkToZero:
        EXPECT_EQ(fs::read_symlink(backup), "/dev/zero");
        break;
    }
    // The next save replaces the new file as usual; the backup stays.
    EXPECT_TRUE(r.SaveRecords());
    EXPECT_EQ(Entries(d.Path()),
              (std::vector<std::string>{file.filename().string(), backup.filename().string()}));
  }
}

TEST_F(RecordSafetyTest, AFileInTheSavedFormIsReplacedWithoutABackup) {
  std::string bytes;
  for (int k = 1; k <= 28; ++k)
    bytes += std::to_string(k) + "、http://e/" + std::to_string(k) + "\r\n";
  WriteFileBytes(FilePath().string(), bytes);
  records.LoadRecords();
  EXPECT_EQ(window.Statuses(),
            std::vector<Text>{JoinTexts("自动载入地址记录：“", records.RecordPath(), "”成功")});
  EXPECT_EQ(table.GetCell(27, AddressColumn), "http://e/28");
  table.SetCell(0, AddressColumn, "new");
  records.SaveRecordsWithStatus();
  EXPECT_EQ(window.LastStatus(), JoinTexts("文件：“", records.RecordPath(), "”保存完毕！"));
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{FilePath().filename().string()});
  ExpectSavedForm();
}

TEST_F(RecordSafetyTest, AnExistingBackupGetsANumberedNeighbour) {
  WriteFileBytes(BackupPath().string(), "older backup");
  WriteFileBytes(BackupPath(".1.bak").string(), "older still");
  WriteFileBytes(FilePath().string(), "hand-written notes\n");
  records.LoadRecords();
  records.SaveRecordsWithStatus();
  EXPECT_EQ(window.LastStatus(),
            JoinTexts("文件：“", records.RecordPath(), "”保存完毕！", Kept(".2.bak")));
  EXPECT_EQ(ReadFileBytes(BackupPath(".2.bak").string()), "hand-written notes\n");
  EXPECT_EQ(ReadFileBytes(BackupPath().string()), "older backup");
  EXPECT_EQ(ReadFileBytes(BackupPath(".1.bak").string()), "older still");
  ExpectSavedForm();
}

TEST_F(RecordSafetyTest, ABadFileRemovedBeforeTheSaveNeedsNoBackup) {
  WriteFileBytes(FilePath().string(), "x");
  records.LoadRecords();
  fs::remove(FilePath());
  EXPECT_TRUE(records.SaveRecords());
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{FilePath().filename().string()});
}

TEST_F(RecordSafetyTest, UnreadableThenReadableAgainIsStillKept) {
  // The load failed, so what the file holds is unknown: it is kept even
  // when it has the saved form by the time of the save.
  WriteFileBytes(FilePath().string(), InitialFile());
  const bool refused = true;
  RecordFile refusing(table, window, RefusingReader(refused));
  refusing.LoadRecords();
  EXPECT_TRUE(refusing.SaveRecords());
  EXPECT_EQ(ReadFileBytes(BackupPath().string()), InitialFile());
  EXPECT_EQ(window.LastStatus(), Kept());
}

TEST_F(RecordSafetyTest, LoadingIsBounded) {
  struct Case {
    const char* name;
    std::string bytes;
    size_t firstLine;
    size_t lines;
  } cases[] = {
      {"one line past the budget", std::string(RecordByteBudget + 10, 'a'), RecordByteBudget, 1},
      {"many short lines", std::string(200000, '\n'), 0, SlotCount},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(FilePath().string(), c.bytes);
    const RecordFileContent content = ReadRecordFile(FilePath(), SlotCount);
    EXPECT_EQ(content.state, RecordFileContent::State::Read);
    ASSERT_EQ(content.lines.size(), c.lines);
    EXPECT_EQ(content.lines[0].size(), c.firstLine);
    EXPECT_FALSE(content.ownForm);
  }
  // The saved form within the budget, and one byte more.
  WriteFileBytes(FilePath().string(), InitialFile());
  EXPECT_TRUE(ReadRecordFile(FilePath(), SlotCount).ownForm);
  for (const std::string tail : {"x", "\r\n", "29、x\r\n"}) {
    WriteFileBytes(FilePath().string(), InitialFile() + tail);
    EXPECT_FALSE(ReadRecordFile(FilePath(), SlotCount).ownForm) << tail;
  }
  for (const std::string wrong : {"1、a\r\n3、b\r\n", "1、a\n2、b\n", "1,a\r\n2,b\r\n"}) {
    WriteFileBytes(FilePath().string(), wrong);
    EXPECT_FALSE(ReadRecordFile(FilePath(), 2).ownForm) << wrong;
  }
}

TEST_F(RecordSafetyTest, Utf8IsRecognisedOnlyWhereNoGbkSeparatorStands) {
  struct Case {
    const char* name;
    std::string bytes;
    bool utf8;
    Text firstCell = "http://e/act_enter.php?x=1&id=1";
  } cases[] = {
      {"UTF-8", Utf8File(false), true},
      {"UTF-8 with a byte-order mark", Utf8File(true), true},
      {"GBK", InitialFile(), false},
      {"UTF-8 holding the GBK separator too", Utf8File(false) + "4\xA1\xA2x\n", false},
      {"ASCII only", "1,a\n", false},
      {"broken UTF-8", Utf8File(false) + "\xE3\x80", false},
      // Inside a UTF-8 character the GBK separator's bytes are no separator:
      // read as GBK before (fuzzing).
      {"UTF-8 holding A1 A2 inside a character (U+8862 is E8 A1 A2)",
       Utf8File(false, "http://e/\xE8\xA1\xA2\xE5\xB7\x9E"), true, "http://e/衢州"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(FilePath().string(), c.bytes);
    const RecordFileContent content = ReadRecordFile(FilePath(), SlotCount);
    EXPECT_EQ(content.utf8, c.utf8);
    if (c.utf8) {
      ASSERT_EQ(content.lines.size(), 3u);
      EXPECT_EQ(content.lines[0], JoinTexts("1、", c.firstCell));
      EXPECT_EQ(content.lines[1], "2、没有记录");
    }
  }
}

TEST_F(RecordSafetyTest, ASaveKeepsTheFilesMode) {
  for (const fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0444)}) {
    WriteFileBytes(FilePath().string(), InitialFile());
    fs::permissions(FilePath(), mode);
    table.SetCell(0, AddressColumn, "m" + std::to_string(static_cast<int>(mode)));
    ASSERT_TRUE(records.SaveRecords());
    EXPECT_EQ(fs::status(FilePath()).permissions(), mode);
    ExpectSavedForm();
    fs::remove(FilePath());
  }
}

TEST_F(RecordSafetyTest, ASaveThroughALinkReplacesItsTarget) {
  const fs::path elsewhere = fs::path(dir.Path()) / "synced";
  fs::create_directory(elsewhere);
  const fs::path target = elsewhere / "records.txt";
  WriteFileBytes(target.string(), InitialFile());
  fs::permissions(target, fs::perms(0600));
  for (const fs::path& link : {target, fs::path("synced/records.txt")}) {  // absolute, relative
    SCOPED_TRACE(link.string());
    fs::remove(FilePath());
    fs::create_symlink(link, FilePath());
    records.LoadRecords();
    table.SetCell(1, AddressColumn, "via " + link.string());
    ASSERT_TRUE(records.SaveRecords());
    EXPECT_EQ(fs::read_symlink(FilePath()), link);
    EXPECT_EQ(ReadFileBytes(target.string()), records.RecordBytes());
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0600));
    EXPECT_EQ(Entries(elsewhere), std::vector<std::string>{"records.txt"});
  }
  // A bad target is kept beside itself.
  WriteFileBytes(target.string(), "not records");
  records.LoadRecords();
  ASSERT_TRUE(records.SaveRecords());
  EXPECT_EQ(ReadFileBytes((elsewhere / "records.txt.bak").string()), "not records");
  EXPECT_EQ(window.LastStatus(), JoinTexts("原文件已保留为：“", PathText(target), ".bak”"));
}

TEST(AtomicWrite, WithoutRoomForATemporaryFileTheFileIsRewrittenInPlace) {
  // A name so long that no temporary name beside it is allowed: the same
  // as a directory where no file can be created.
  TempDir dir;
  const fs::path path = fs::path(dir.Path()) / std::string(250, 'r');
  EXPECT_FALSE(WriteFileAtomically(path, "new")) << "no file to rewrite";
  WriteFileBytes(path.string(), std::string(5000, 'o'));
  fs::permissions(path, fs::perms(0640));
  EXPECT_TRUE(WriteFileAtomically(path, "new content"));
  EXPECT_EQ(ReadFileBytes(path.string()), "new content");
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{path.filename().string()});
}

TEST(AtomicWrite, ReadOnlyDirectoryWithAWritableFile) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser writes into any directory";
  TempDir dir;
  const fs::path path = fs::path(dir.Path()) / "file";
  WriteFileBytes(path.string(), "old");
  fs::permissions(dir.Path(), fs::perms(0555));
  EXPECT_TRUE(WriteFileAtomically(path, "new"));
  fs::permissions(dir.Path(), fs::perms(0755));
  EXPECT_EQ(ReadFileBytes(path.string()), "new");
}

TEST_F(RecordSafetyTest, StartUpRemovesStaleTemporaryFilesOfTheRecordFileOnly) {
  const std::string name = FilePath().filename().string();
  for (const std::string stale : {".tmp-4242-0", ".tmp-4242-17", ".tmp-k3v9q0aa1b2c"}) {
    WriteFileBytes((fs::path(dir.Path()) / (name + stale)).string(), "partial");
  }
  WriteFileBytes((fs::path(dir.Path()) / "other.txt.tmp-1-0").string(), "someone else's");
  WriteFileBytes(FilePath().string(), InitialFile());
  records.LoadRecords();
  EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"other.txt.tmp-1-0", name}));
  // And without a record file.
  WriteFileBytes((fs::path(dir.Path()) / (name + ".tmp-1-1")).string(), "partial");
  fs::remove(FilePath());
  records.LoadRecords();
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"other.txt.tmp-1-0"});
}

TEST_F(RecordSafetyTest, AProgramDirectoryWhoseNameIsNotUtf8) {
  // A GBK name on disk, as an archive from a Chinese Windows unpacks it
  // (these bytes are not UTF-8; the literal is GBK here).
  const std::string raw = "拼图工具";
  const fs::path directory = fs::path(dir.Path()) / raw;
  fs::create_directory(directory);
  EXPECT_EQ(DirectoryText(directory), dir.Path() + "/" + raw);
  EXPECT_EQ(DirectoryText(fs::path(dir.Path()) / reinterpret_cast<const char*>(u8"拼图工具")),
            dir.Path() + "/拼图工具");

  window.SetProgramDirectory(DirectoryText(directory));
  table.SetCell(0, AddressColumn, "kept beside the program");
  ASSERT_TRUE(records.SaveRecords());
  EXPECT_EQ(Entries(directory),
            std::vector<std::string>{reinterpret_cast<const char*>(u8"地址记录.txt")});
  ResultTable loaded;
  RecordFile(loaded, window).LoadRecords();
  EXPECT_EQ(loaded.GetCell(0, AddressColumn), "kept beside the program");
  EXPECT_FALSE(ExecutableDirectory().empty());
}

TEST_F(RecordSafetyTest, AWriteOverTheFileSizeLimitFailsWithoutEndingTheProcess) {
  WriteFileBytes(FilePath().string(), InitialFile());
  for (int r = 0; r < SlotCount; ++r) table.SetCell(r, AddressColumn, std::string(200, 'n'));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);  // as the program's start does
    rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    records.SaveRecordsWithStatus();
    const bool reported =
        window.LastStatus() == JoinTexts("文件：“", records.RecordPath(), "”记录失败！");
    _exit(reported ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFileBytes(FilePath().string()), InitialFile());
}

TEST(InstanceLockTest, OneHolderPerDirectoryUntilItLetsGo) {
  TempDir dir;
  const fs::path record = fs::path(dir.Path()) / "records.txt";
  TempDir other;
  {
    InstanceLock first(record);
    EXPECT_EQ(first.GetState(), InstanceLock::State::Held);
    EXPECT_EQ(InstanceLock(record).GetState(), InstanceLock::State::Taken);
    EXPECT_EQ(InstanceLock(fs::path(other.Path()) / "records.txt").GetState(),
              InstanceLock::State::Held);
  }
  EXPECT_EQ(InstanceLock(record).GetState(), InstanceLock::State::Held);
  EXPECT_EQ(InstanceLock(fs::path(dir.Path()) / "gone" / "records.txt").GetState(),
            InstanceLock::State::Unavailable);
  // Nothing of the lock is left in the directory.
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

}  // namespace
}  // namespace pelkora
