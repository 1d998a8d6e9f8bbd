// The bytes of 地址记录.txt: one line "k、cell" + CR LF for each row of the
// table (k = 1, 2, ... in order), GBK. Pure functions from the cells to the
// bytes and from bytes to lines.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/poll.h"
#include "core/result_table.h"
#include "core/text.h"

namespace pelkora {

// The longest cell a save writes: an address found in a reply is never
// longer than the reply, and a load cuts a longer line's cell to this.
inline constexpr size_t MaxRecordCellBytes = MaxReplyBytes;
// The longest file a save writes, and the most a load reads of a file: each
// row's line with the longest cell, its position (at most "28"), the
// separator (2 bytes in GBK) and CR LF. What a save writes, the next start
// reads back whole.
inline constexpr size_t RecordByteBudget = SlotCount * (2 + 2 + MaxRecordCellBytes + 2);

// The file's bytes for `cells`, the k-th cell on the k-th line.
Text ComposeRecords(const std::vector<Text>& cells);

// What the bytes of a record file hold.
struct RecordLines {
  // The first lines (at most the count asked for), GBK, without line ends.
  std::vector<Text> lines;
  // Exactly the form ComposeRecords writes: the count of CR LF lines
  // "k、cell" with k = 1, 2, ... in order, no cell longer than
  // MaxRecordCellBytes, nothing else.
  bool ownForm = false;
  // The file was UTF-8 (an editor's) and its lines were converted.
  bool utf8 = false;
};

// The lines of a file's first bytes; `whole` when they are the whole file
// (a file cut at the budget is never in the form saved here). A line ends
// at CR LF, LF or CR. A UTF-8 file (valid UTF-8 holding the separator in
// its UTF-8 form, with or without a byte-order mark) is converted to GBK.
RecordLines ParseRecords(std::string_view bytes, bool whole, int lineCount);

// What a line gives its row: everything after the first "、" (as TextAfter
// takes it), up to a zero byte, at most MaxRecordCellBytes.
Text CellOfLine(std::string_view line);

}  // namespace pelkora
