#include "records/directories.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <iterator>
#include <map>

#include "core/texts.h"
#include "records/file_io.h"
#include "records/record_file.h"
#include "tests/support/fakes.h"

namespace pelkora {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

Text In(const Text& directory, const Text& name) {
  return JoinTexts(directory, PathSeparator, name);
}

EnvironmentLookup Environment(std::map<std::string, Text> values) {
  return [values](const char* name) -> std::optional<Text> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

bool IsDirectory(const Text& path) {
  std::error_code ec;
  return fs::is_directory(NativePath(path), ec);
}

TEST(Directories, WritableMeansAFileCanBeMadeThere) {
  TempDir dir;
  EXPECT_TRUE(DirectoryWritable(dir.Path()));
  EXPECT_TRUE(fs::is_empty(dir.Path()));  // the probe is gone again
  EXPECT_FALSE(DirectoryWritable(In(dir.Path(), "missing")));
  testing::WriteFileBytes(In(dir.Path(), "file"), "x");
  EXPECT_FALSE(DirectoryWritable(In(dir.Path(), "file")));
#ifdef __linux__
  EXPECT_FALSE(DirectoryWritable("/proc"));  // not even for root
#endif
}

// A file made anew is never one that was there: over a file or a folder the
// creation fails and leaves what it found whole.
TEST(Directories, ANewFileIsNeverMadeOverAnOldOne) {
  TempDir dir;
  const fs::path old = NativePath(In(dir.Path(), "地址记录.txt"));
  testing::WriteNativeFileBytes(old, "1、kept\r\n");
  EXPECT_FALSE(directories::CreateNewFile(old));
  EXPECT_EQ(testing::ReadNativeFileBytes(old), "1、kept\r\n");
  EXPECT_FALSE(directories::CreateNewFile(NativePath(dir.Path())));
  const fs::path fresh = NativePath(In(dir.Path(), "new"));
  EXPECT_TRUE(directories::CreateNewFile(fresh));
  EXPECT_EQ(fs::file_size(fresh), 0u);
  EXPECT_FALSE(directories::CreateNewFile(fresh));
}

#ifdef _WIN32
// A read-only file is not replaced, as Windows has it (wine would replace
// it): the save fails and the file stays whole and read-only.
TEST(WindowsFiles, AReadOnlyFileIsNotReplaced) {
  TempDir dir;
  const fs::path path = NativePath(In(dir.Path(), "地址记录.txt"));
  testing::WriteNativeFileBytes(path, "1、kept\r\n");
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(WriteFileAtomically(path, "1、new\r\n"));
  EXPECT_EQ(testing::ReadNativeFileBytes(path), "1、kept\r\n");
  EXPECT_TRUE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY);
  // (Nothing else left there: no temporary file.)
  EXPECT_EQ(std::distance(fs::directory_iterator(NativePath(dir.Path())), {}), 1);
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);  // for the folder's removal
}
#endif

// The user's data directory, by what the environment holds.
TEST(Directories, UserDataDirectory) {
  struct Case {
    const char* name;
    std::map<std::string, Text> environment;
    Text expected;
  } cases[] = {
#ifdef _WIN32
      {"roaming application data",
       {{"APPDATA", "C:\\Users\\u\\AppData\\Roaming"}},
       "C:\\Users\\u\\AppData\\Roaming\\Pelkora"},
      {"none", {{"HOME", "/home/u"}}, ""},
#else
      {"XDG_DATA_HOME", {{"XDG_DATA_HOME", "/data/u"}, {"HOME", "/home/u"}}, "/data/u/pelkora"},
      {"only HOME", {{"HOME", "/home/u"}}, "/home/u/.local/share/pelkora"},
      {"empty XDG_DATA_HOME",
       {{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}},
       "/home/u/.local/share/pelkora"},
      {"relative XDG_DATA_HOME is ignored",
       {{"XDG_DATA_HOME", "data"}, {"HOME", "/home/u"}},
       "/home/u/.local/share/pelkora"},
      {"none", {}, ""},
      {"relative HOME", {{"HOME", "u"}}, ""},
#endif
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UserDataDirectory(Environment(c.environment)), c.expected) << c.name;
  }
}

// The environment variable that names the user's data directory here.
std::map<std::string, Text> DataHome(const Text& directory) {
#ifdef _WIN32
  return {{"APPDATA", directory}};
#else
  return {{"XDG_DATA_HOME", directory}};
#endif
}

TEST(Directories, RecordFileBesideAWritableProgram) {
  TempDir program, data;
  EXPECT_EQ(ChooseRecordDirectory(program.Path(), Environment(DataHome(data.Path()))),
            program.Path());
  EXPECT_TRUE(fs::is_empty(data.Path()));
}

// An installed program's directory is not writable: the record file goes to
// the user's data directory, made with a Chinese name where the environment
// says so.
TEST(Directories, RecordFileOfAnInstalledProgram) {
  TempDir data;
  const Text program = In(data.Path(), "not-there");
  const Text dataHome = In(data.Path(), "数据");
  const Text chosen = ChooseRecordDirectory(program, Environment(DataHome(dataHome)));
  EXPECT_EQ(chosen, In(dataHome, UserDataFolder));
  EXPECT_TRUE(IsDirectory(chosen));
  EXPECT_TRUE(DirectoryWritable(chosen));

  // Nowhere else to go: the program's directory, and saves there fail.
  EXPECT_EQ(ChooseRecordDirectory(program, Environment({})), program);
}

TEST(Directories, TheRecordFileFollowsTheRecordDirectory) {
  TempDir program, data;
  testing::FakeWindow window;
  window.SetProgramDirectory(program.Path());
  window.SetRecordDirectory(data.Path());
  ResultTable table;
  RecordFile records(table, window);
  const Text path = In(data.Path(), texts::RecordFileName);
  EXPECT_EQ(records.RecordPath(), path);
  records.SaveRecordsWithStatus();
  EXPECT_EQ(window.LastStatus(), JoinTexts(texts::FilePrefix, path, texts::SavedSuffix));
  EXPECT_TRUE(fs::is_regular_file(NativePath(path)));
  EXPECT_TRUE(fs::is_empty(program.Path()));
  records.ViewRecords();
  ASSERT_EQ(window.Launches().size(), 1u);
  EXPECT_EQ(window.Launches()[0].argument, path);
}

// canyon.mp3 beside the program wins; an installed one is found among the
// data files; with neither, the program's directory as before.
TEST(Directories, SoundDirectory) {
  TempDir root;
  const Text bin = In(root.Path(), "bin");
  fs::create_directories(NativePath(bin));
  const fs::path installed =
      (NativePath(bin) / NativePath(InstalledDataFromProgram)).lexically_normal();
  const Text installedText = PathText(installed.lexically_normal().make_preferred());

  EXPECT_EQ(ChooseSoundDirectory(bin), bin);
  fs::create_directories(installed);
  testing::WriteFileBytes((installed / texts::DefaultSoundFile).string(), "mp3");
  Text expected = installedText;
  while (expected.size() > 1 && expected.back() == PathSeparator[0]) expected.pop_back();
  EXPECT_EQ(ChooseSoundDirectory(bin), expected);
  testing::WriteFileBytes(In(bin, texts::DefaultSoundFile), "mp3");
  EXPECT_EQ(ChooseSoundDirectory(bin), bin);
}

// A record directory with a Chinese name: the file is made under that name
// on disk (UTF-8 here, through the wide API on Windows), loads back, and the
// texts and the editor get the GBK path with the platform's separators.
TEST(Directories, RecordFileInAChineseDirectory) {
  TempDir root;
  const Text chinese = In(root.Path(), "拼图 记录");
  ASSERT_TRUE(fs::create_directory(NativePath(chinese)));
  testing::FakeWindow window;
  window.SetRecordDirectory(chinese);
  ResultTable table;
  table.SetCell(4, AddressColumn, "http://h/act_enter.php?&id=05&");
  RecordFile records(table, window);
  records.SaveRecordsWithStatus();

  const Text path =
      JoinTexts(root.Path(), PathSeparator, "拼图 记录", PathSeparator, "地址记录.txt");
  EXPECT_EQ(window.LastStatus(), JoinTexts("文件：“", path, "”保存完毕！"));
  std::vector<Text> names;
  for (const auto& entry : fs::directory_iterator(NativePath(chinese))) {
    names.push_back(PathText(entry.path().filename()));
  }
  EXPECT_EQ(names, std::vector<Text>{"地址记录.txt"});

  ResultTable loaded;
  RecordFile again(loaded, window);
  again.LoadRecords();
  EXPECT_EQ(loaded.GetCell(4, AddressColumn), "http://h/act_enter.php?&id=05&");
  EXPECT_EQ(window.LastStatus(), JoinTexts("自动载入地址记录：“", path, "”成功"));
  again.ViewRecords();
  ASSERT_EQ(window.Launches().size(), 1u);
  EXPECT_EQ(window.Launches()[0].program, "notepad.exe");
  EXPECT_EQ(window.Launches()[0].argument, path);
}

}  // namespace
}  // namespace pelkora
