#include "records/record_file.h"

#include <algorithm>
#include <utility>

#include "core/texts.h"

namespace pelkora {

namespace fs = std::filesystem;

RecordFileContent ReadRecordFile(const fs::path& path, int lineCount) {
  RecordFileContent content;
  const BoundedRead read = ReadBounded(path, RecordByteBudget);
  content.state = read.state;
  if (read.state == BoundedRead::State::Read) {
    static_cast<RecordLines&>(content) = ParseRecords(read.bytes, read.complete, lineCount);
  }
  return content;
}

Text RecordFile::RecordPath() const {
  return JoinTexts(window_.RecordDirectory(), PathSeparator, texts::RecordFileName);
}

// Line k of the file holds the address of piece k, whatever order the list
// shows: at start-up LoadRecords gives line k to row k, and that row holds
// piece k then. So the rows are written in the order of their numbers; while
// the list stands in number order (always during a run) that is simply the
// row order. The number in front of each line is the line's position.
Text RecordFile::RecordBytes() const {
  std::vector<std::pair<double, Text>> rows;
  const int rowCount = table_.RowCount();
  rows.reserve(static_cast<size_t>(rowCount));
  for (int r = 0; r < rowCount; ++r) {
    rows.emplace_back(TextToNumber(table_.GetCell(r, NumberColumn)),
                      table_.GetCell(r, AddressColumn));
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Text> cells;
  cells.reserve(rows.size());
  for (auto& row : rows) cells.push_back(std::move(row.second));
  return ComposeRecords(cells);
}

bool RecordFile::SaveRecords() {
  std::optional<Text> kept;
  const bool saved = SaveTo(RecordPath(), kept);
  if (kept) window_.ShowStatus(JoinTexts(texts::KeptPrefix, *kept, texts::KeptSuffix));
  return saved;
}

bool RecordFile::SaveTo(const Text& path, std::optional<Text>& kept) {
  // The record lock first, the table lock (inside GetCell) only under it.
  std::lock_guard lock(recordLock_);
  const fs::path nativePath = NativePath(path);
  const fs::path target = WriteTarget(nativePath);
  if (keepOriginal_) {
    // The file found at start-up is kept as it is before anything replaces
    // it; without a backup there is no save. Gone by now: nothing to keep.
    if (PathExists(target)) {
      const std::optional<std::string> suffix = KeepBackup(target);
      if (!suffix) return false;
      kept = JoinTexts(target == nativePath ? path : PathText(target), *suffix);
    }
    keepOriginal_ = false;
  }
  return WriteFileAtomically(target, RecordBytes());
}

void RecordFile::SaveRecordsWithStatus() {
  const Text path = RecordPath();
  std::optional<Text> kept;
  const bool saved = SaveTo(path, kept);
  window_.ShowStatus(
      JoinTexts(texts::FilePrefix, path, saved ? texts::SavedSuffix : texts::SaveFailedSuffix,
                kept ? JoinTexts(texts::KeptPrefix, *kept, texts::KeptSuffix) : Text()));
}

void RecordFile::LoadRecords() {
  const Text path = RecordPath();
  const fs::path nativePath = NativePath(path);
  RemoveStaleTemporaryFiles(nativePath);
  const RecordFileContent content = reader_(nativePath, table_.RowCount());
  switch (content.state) {
    case RecordFileContent::State::Absent:
      return;
    case RecordFileContent::State::Unreadable:
      SetKeepOriginal();
      window_.ShowStatus(
          JoinTexts(texts::FilePrefix, path, texts::OpenFailedSuffix, texts::KeptOnSaveNote));
      return;
    case RecordFileContent::State::Read:
      break;
  }
  // Line r goes to row r; lines past the last row would change nothing and
  // are not read.
  for (size_t r = 0; r < content.lines.size(); ++r) {
    table_.SetCell(static_cast<int>(r), AddressColumn, CellOfLine(content.lines[r]));
  }
  if (!content.ownForm) SetKeepOriginal();
  window_.ShowStatus(JoinTexts(texts::LoadPrefix, path, texts::LoadedSuffix,
                               content.ownForm ? Text() : Text(texts::ForeignFormNote)));
}

void RecordFile::SetKeepOriginal() {
  std::lock_guard lock(recordLock_);
  keepOriginal_ = true;
}

void RecordFile::ViewRecords() {
  const Text path = RecordPath();
  if (PathExists(NativePath(path))) {
    window_.LaunchProgram(texts::EditorProgram, path);
  } else {
    window_.ShowMessageBox(JoinTexts(texts::ViewPrefix, path, texts::ViewFailedSuffix), MbOk,
                           Text());
  }
}

bool RecordFile::ConfirmClose() {
  if (SaveRecords()) return true;
  return window_.ShowMessageBox(texts::CloseSaveFailed, MbYesNo | MbIconError, texts::ErrorTitle) ==
         IdYes;
}

}  // namespace pelkora
