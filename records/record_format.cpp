#include "records/record_format.h"

#include <optional>
#include <string>

#include "core/text_encoding.h"
#include "core/texts.h"

namespace pelkora {
namespace {

constexpr char Utf8Separator[] = "\xE3\x80\x81";  // 、 in UTF-8
constexpr char ByteOrderMark[] = "\xEF\xBB\xBF";

// A text editor's UTF-8 file of records: valid UTF-8 (up to a character
// cut off at the byte budget) that holds the separator in its UTF-8 form. A
// GBK file of records is not valid UTF-8: in UTF-8 the first byte of the GBK
// separator cannot follow a line's number. Where valid UTF-8 holds those two
// bytes, they stand inside a character (衢 is E8 A1 A2), as no separator.
// For such a file, the length of its valid UTF-8 (what is left of a cut-off
// character not included).
std::optional<size_t> Utf8RecordsLength(std::string_view bytes, bool cut) {
  const size_t valid = ValidUtf8Prefix(bytes);
  if (valid != bytes.size() && !(cut && bytes.size() - valid < 4)) return std::nullopt;
  if (bytes.find(Utf8Separator) == std::string_view::npos) return std::nullopt;
  return valid;
}

// Whether `bytes` is exactly what ComposeRecords writes for `lineCount`
// cells of at most MaxRecordCellBytes.
bool IsOwnForm(std::string_view bytes, int lineCount) {
  const std::string_view separator = texts::RecordSeparator;
  const std::string_view cellEnd("\r\n\0", 3);
  size_t pos = 0;
  for (int k = 1; k <= lineCount; ++k) {
    const std::string head = std::to_string(k) + std::string(separator);
    if (bytes.substr(pos, head.size()) != head) return false;
    pos += head.size();
    const size_t end = bytes.find_first_of(cellEnd, pos);
    if (end == std::string_view::npos || bytes.substr(end, 2) != "\r\n") return false;
    if (end - pos > MaxRecordCellBytes) return false;
    pos = end + 2;
  }
  return pos == bytes.size();
}

// Up to `lineCount` lines of `text`. A line ends at CR LF, and also at a
// lone LF or a lone CR, as a file edited by hand may have them; CR LF is
// one line end. A last line without a line end counts; nothing after the
// last line end does.
std::vector<Text> SplitLines(std::string_view text, int lineCount) {
  std::vector<Text> lines;
  size_t pos = 0;
  while (pos < text.size() && static_cast<int>(lines.size()) < lineCount) {
    const size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(pos));
      break;
    }
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
    if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
  return lines;
}

}  // namespace

Text ComposeRecords(const std::vector<Text>& cells) {
  const std::string_view separator = texts::RecordSeparator;
  const std::string_view lineEnd = texts::CrLf;
  size_t size = 0;
  for (const Text& cell : cells) size += 2 + separator.size() + cell.size() + lineEnd.size();
  Text bytes;
  bytes.reserve(size);
  int k = 0;
  for (const Text& cell : cells) {
    bytes.append(NumberToText(++k)).append(separator).append(cell).append(lineEnd);
  }
  return bytes;
}

RecordLines ParseRecords(std::string_view bytes, bool whole, int lineCount) {
  RecordLines result;
  if (const std::optional<size_t> utf8 = Utf8RecordsLength(bytes, !whole)) {
    std::string_view text = bytes.substr(0, *utf8);
    if (text.starts_with(ByteOrderMark)) text.remove_prefix(3);
    result.utf8 = true;
    result.lines = SplitLines(Utf8ToGbk(text), lineCount);
    return result;
  }
  result.lines = SplitLines(bytes, lineCount);
  result.ownForm = whole && IsOwnForm(bytes, lineCount);
  return result;
}

Text CellOfLine(std::string_view line) {
  Text cell = TextAfter(TextUpToZero(line), texts::RecordSeparator);
  if (cell.size() > MaxRecordCellBytes) cell.resize(MaxRecordCellBytes);
  return cell;
}

}  // namespace pelkora
