// The record file as a user may leave it: any bytes at 地址记录.txt, loaded
// at start-up and replaced by the first save.
// - The load stays within the byte budget, also for a file far past it.
// - A save writes the loaded rows in the program's form; loading that file
//   again gives the same rows.
// - The rows are those of the file's first bytes up to the budget, read as
//   a file cut off there when it is larger: a file one byte over the budget
//   is never taken as whole, nor as the program's own.
// - A file that is not byte for byte what the program writes for the rows
//   it holds is kept whole as a backup before the save replaces it; a file
//   the program wrote is replaced without one, and a save leaves nothing
//   else beside the record file.
// - A save never touches the files there before it: for half the inputs a
//   backup is there already, and a new one takes another name.
// Only RecordFile (LoadRecords, SaveRecords, RecordPath) and ParseRecords
// are used: the record layer may change below them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/result_table.h"
#include "core/text_encoding.h"
#include "core/texts.h"
#include "fuzz/check.h"
#include "records/paths.h"
#include "records/record_file.h"
#include "records/record_format.h"
#include "tests/support/null_window.h"
#include "tests/support/test_files.h"

namespace pelkora {
namespace {

namespace fs = std::filesystem;

// A directory of this process's own in the temporary directory, emptied
// before each input and removed at the end. Every save flushes the file and
// its directory: the fuzz tests point TMPDIR at a folder in memory where the
// system has one.
fs::path WorkDirectory() {
  static const testing::TempDir directory;
  return directory.Path();
}

std::set<std::string> Entries(const fs::path& directory) {
  const std::vector<std::string> names = testing::Entries(directory);
  return {names.begin(), names.end()};
}

std::vector<Text> AddressRows(const ResultTable& table) {
  std::vector<Text> rows;
  for (int r = 0; r < table.RowCount(); ++r) rows.push_back(table.GetCell(r, AddressColumn));
  return rows;
}

void CheckFile(const std::string& original, bool backupThere) {
  const fs::path directory = WorkDirectory();
  for (const auto& entry : fs::directory_iterator(directory)) fs::remove_all(entry.path());
  // A window that shows nothing, with the record file in `directory`.
  testing::NullWindow window("1", "0", PathText(directory));

  ResultTable table;
  RecordFile records(table, window);
  const fs::path file = NativePath(records.RecordPath());
  const fs::path backup = NativePath(records.RecordPath() + BackupExtension);
  testing::WriteNativeFileBytes(file, original);
  // A backup of an earlier start, never the same bytes as the file.
  const std::string earlierBackup = original + std::string("\0an earlier backup", 18);
  if (backupThere) testing::WriteNativeFileBytes(backup, earlierBackup);
  const std::set<std::string> before = Entries(directory);

  records.LoadRecords();
  const std::vector<Text> rows = AddressRows(table);
  const RecordLines expected = ParseRecords(std::string_view(original).substr(0, RecordByteBudget),
                                            original.size() <= RecordByteBudget, SlotCount);
  for (size_t r = 0; r < expected.lines.size(); ++r) {
    FUZZ_CHECK_EQ(rows[r], CellOfLine(expected.lines[r]));
  }
  // The rows the file reached hold at most the budget's bytes; the others
  // keep their first text.
  size_t loaded = 0;
  for (const Text& row : rows) {
    FUZZ_CHECK(row.find_first_of(std::string_view("\r\n\0", 3)) == Text::npos);
    if (row != NoRecordText) loaded += row.size();
  }
  FUZZ_CHECK(loaded <= RecordByteBudget);

  const std::string saved = fuzz::SavedForm(rows);
  FUZZ_CHECK(records.SaveRecords());
  FUZZ_CHECK_EQ(testing::ReadNativeFileBytes(file), saved);
  if (backupThere) FUZZ_CHECK(testing::ReadNativeFileBytes(backup) == earlierBackup);
  std::set<std::string> added = Entries(directory);
  for (const std::string& name : before) FUZZ_CHECK(added.erase(name) == 1);
  if (original == saved) {
    FUZZ_CHECK(added.empty());
  } else {
    FUZZ_CHECK_EQ(added.size(), 1u);
    if (!backupThere) FUZZ_CHECK(*added.begin() == backup.filename().string());
    FUZZ_CHECK(testing::ReadNativeFileBytes(directory / *added.begin()) == original);
  }

  // What the program wrote reads back as its own, row for row, however
  // large the file it loaded.
  FUZZ_CHECK(saved.size() <= RecordByteBudget);
  FUZZ_CHECK(ParseRecords(testing::ReadNativeFileBytes(file), true, SlotCount).ownForm);
  ResultTable again;
  RecordFile(again, window).LoadRecords();
  const std::vector<Text> reloaded = AddressRows(again);
  for (size_t r = 0; r < rows.size(); ++r) FUZZ_CHECK_EQ(reloaded[r], rows[r]);
}

// The file an editor's UTF-8 file of `input` makes one byte over the load's
// budget: "1、" and the input (as GBK) in UTF-8, over and over, to two bytes
// short of the budget, then a "、" that the budget cuts after its second
// byte.
std::string Utf8FileOverBudget(const std::string& input) {
  const std::string separator = "\xE3\x80\x81";
  const std::string line = "1" + separator + GbkToUtf8(input) + "\r\n";
  std::string file = line;
  while (file.size() < RecordByteBudget) file += file;
  size_t end = RecordByteBudget - 2;  // a character's first byte, or the end
  while ((static_cast<unsigned char>(file[end]) & 0xC0) == 0x80) --end;
  file.resize(end);
  file.resize(RecordByteBudget - 2, 'x');
  return file + separator;
}

}  // namespace
}  // namespace pelkora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelkora;
  const std::string input(reinterpret_cast<const char*>(data), size);
  // Which inputs take which way goes by their bytes, so that a replay takes
  // the same way.
  const size_t hash = std::hash<std::string>()(input);
  CheckFile(input, hash % 2 == 0);
  // The first input of a run (so every run and every replay) and one input
  // in 16384 are also made into files one byte past the load's budget: the
  // input over and over, and an editor's UTF-8 file whose last character
  // the budget cuts. A check of such a file takes about as long as 2000
  // others.
  static bool first = true;
  if (size > 0 && (first || hash / 2 % 16384 == 0)) {
    first = false;
    std::string large = input;
    while (large.size() <= RecordByteBudget) large += large;
    large.resize(RecordByteBudget + 1);
    CheckFile(large, hash / 2 / 16384 % 2 == 0);
    const std::string utf8 = Utf8FileOverBudget(input);
    FUZZ_CHECK_EQ(utf8.size(), RecordByteBudget + 1);
    CheckFile(utf8, hash / 2 / 16384 % 2 != 0);
  }
  return 0;
}
