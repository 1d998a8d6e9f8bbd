// The record file's bytes, without the file system (records/record_format.h),
// for any bytes a file may hold:
// - a whole file is read as UTF-8 exactly when all of it is valid UTF-8
//   and holds the separator "、" in its UTF-8 form: a GBK byte anywhere, also
//   past the first kilobyte, makes it GBK;
// - read as GBK, its lines are the file's first 28 lines, each ending at
//   CR LF, LF or CR; read as UTF-8, the same lines of the text converted;
// - a row's cell is what follows the line's first "、" (the line without its
//   first two bytes where there is none), up to a zero byte;
// - the file is in the program's own form exactly when it is whole and is
//   what a save writes for the 28 cells it gives;
// - those cells (and 没有记录 for rows the file does not reach), saved and
//   read again, are the same cells, from a file in the program's own form;
// - so are they from that file as an editor saves it in UTF-8 (with a
//   byte-order mark and LF, or without and CR LF), where the cells are GBK.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result_table.h"
#include "core/text_encoding.h"
#include "core/texts.h"
#include "fuzz/check.h"
#include "records/record_format.h"

namespace pelkora {
namespace {

constexpr std::string_view Separator = "\xA1\xA2";  // 、 in GBK
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view Utf8Separator = "\xE3\x80\x81";  // 、 in UTF-8

// The lines of `text`: every line end made LF, then cut there; a last line
// without a line end counts, nothing after the last line end does.
std::vector<Text> ReferenceLines(std::string_view text) {
  std::string unified;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      unified += text[i];
    } else {
      unified += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  std::vector<Text> lines;
  for (size_t start = 0; start < unified.size() && lines.size() < SlotCount;) {
    const size_t end = std::min(unified.find('\n', start), unified.size());
    lines.push_back(unified.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

Text ReferenceCell(std::string_view line) {
  line = line.substr(0, line.find('\0'));
  const size_t at = line.find(Separator);
  const std::string_view cell = at != std::string_view::npos ? line.substr(at + Separator.size())
                                : line.size() > 2            ? line.substr(2)
                                                             : std::string_view();
  return Text(cell.substr(0, MaxRecordCellBytes));
}

std::vector<Text> CellsOf(const RecordLines& read) {
  std::vector<Text> cells;
  for (const Text& line : read.lines) {
    cells.push_back(CellOfLine(line));
    FUZZ_CHECK_EQ(cells.back(), ReferenceCell(line));
  }
  return cells;
}

void CheckSameTexts(const std::vector<Text>& got, const std::vector<Text>& expected) {
  FUZZ_CHECK_EQ(got.size(), expected.size());
  for (size_t r = 0; r < got.size(); ++r) FUZZ_CHECK_EQ(got[r], expected[r]);
}

void CheckFile(std::string_view bytes) {
  const RecordLines read = ParseRecords(bytes, true, SlotCount);
  FUZZ_CHECK_EQ(read.utf8, ValidUtf8Prefix(bytes) == bytes.size() &&
                               bytes.find(Utf8Separator) != std::string_view::npos);
  if (read.utf8) {
    std::string_view text = bytes;
    if (text.starts_with(ByteOrderMark)) text.remove_prefix(ByteOrderMark.size());
    FUZZ_CHECK_EQ(ValidUtf8Prefix(text), text.size());
    const std::vector<Text> expected = ReferenceLines(text);
    FUZZ_CHECK_EQ(read.lines.size(), expected.size());
    for (size_t r = 0; r < expected.size(); ++r) {
      FUZZ_CHECK_EQ(read.lines[r], Utf8ToGbk(expected[r]));
    }
  } else {
    CheckSameTexts(read.lines, ReferenceLines(bytes));
  }
  const std::vector<Text> cells = CellsOf(read);
  FUZZ_CHECK_EQ(read.ownForm, cells.size() == SlotCount && fuzz::SavedForm(cells) == bytes);
  // A file cut off at the budget is never the program's own.
  FUZZ_CHECK(!ParseRecords(bytes, false, SlotCount).ownForm);

  // Saved, and read again.
  std::vector<Text> rows = cells;
  rows.resize(SlotCount, NoRecordText);
  const Text saved = ComposeRecords(rows);
  FUZZ_CHECK_EQ(saved, fuzz::SavedForm(rows));
  const RecordLines again = ParseRecords(saved, true, SlotCount);
  FUZZ_CHECK(again.ownForm && !again.utf8);
  CheckSameTexts(CellsOf(again), rows);

  // The saved file as an editor writes it in UTF-8.
  const std::string utf8 = GbkToUtf8(saved);
  if (Utf8ToGbk(utf8) != saved) return;  // a cell that is not GBK
  std::string lineFeeds(ByteOrderMark);
  for (const char c : utf8) {
    if (c != '\r') lineFeeds += c;
  }
  for (const std::string& edited : {utf8, lineFeeds}) {
    const RecordLines fromEditor = ParseRecords(edited, true, SlotCount);
    if (!fromEditor.utf8) {
      FUZZ_FAIL("the saved file converted to UTF-8 reads as UTF-8", "  file " + fuzz::Show(edited));
    }
    FUZZ_CHECK(!fromEditor.ownForm);
    CheckSameTexts(CellsOf(fromEditor), rows);
  }
}

}  // namespace
}  // namespace pelkora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pelkora::CheckFile(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
