// The record file as a user may leave it: any bytes at 地址记录.txt, loaded
// at start-up and replaced by the first save.
// - The load stays within the byte budget, also for a file far past it.
// - A save writes the loaded rows in the program's form; loading that file
//   again gives the same rows.
// - A file that is not byte for byte what the program writes for the rows
//   it holds is kept whole as a backup before the save replaces it; a file
//   the program wrote is replaced without one, and a save leaves nothing
//   else beside the record file.
// Only RecordFile (LoadRecords, SaveRecords, RecordPath) and ParseRecords
// are used: the record layer may change below them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/result_table.h"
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
// its directory: scripts/fuzz points TMPDIR at a folder in memory where the
// system has one.
fs::path WorkDirectory() {
  static const testing::TempDir directory;
  return directory.Path();
}

// The names `files` have in their directory, as testing::Entries gives them.
std::vector<std::string> Names(std::initializer_list<fs::path> files) {
  std::vector<std::string> names;
  for (const fs::path& file : files) names.push_back(file.filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<Text> AddressRows(const ResultTable& table) {
  std::vector<Text> rows;
  for (int r = 0; r < table.RowCount(); ++r) rows.push_back(table.GetCell(r, AddressColumn));
  return rows;
}

void CheckFile(const std::string& original) {
  const fs::path directory = WorkDirectory();
  for (const auto& entry : fs::directory_iterator(directory)) fs::remove_all(entry.path());
  // A window that shows nothing, with the record file in `directory`.
  testing::NullWindow window("1", "0", PathText(directory));

  ResultTable table;
  RecordFile records(table, window);
  const fs::path file = NativePath(records.RecordPath());
  const fs::path backup = NativePath(records.RecordPath() + BackupExtension);
  testing::WriteNativeFileBytes(file, original);

  records.LoadRecords();
  const std::vector<Text> rows = AddressRows(table);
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
  if (original == saved) {
    FUZZ_CHECK(testing::Entries(directory) == Names({file}));
  } else {
    FUZZ_CHECK(testing::Entries(directory) == Names({file, backup}));
    FUZZ_CHECK(testing::ReadNativeFileBytes(backup) == original);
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

}  // namespace
}  // namespace pelkora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelkora;
  const std::string input(reinterpret_cast<const char*>(data), size);
  CheckFile(input);
  // One input in 8192 (by its bytes, so that a replay takes the same way)
  // is also repeated into a file past the load's byte budget: a check of
  // such a file takes about as long as 2000 others.
  if (size > 0 && std::hash<std::string>()(input) % 8192 == 0) {
    std::string large = input;
    while (large.size() <= RecordByteBudget + size) large += large;
    CheckFile(large);
  }
  return 0;
}
