// 地址记录.txt: the address column of the ResultTable, kept in the program's
// directory (record_format.h tells its bytes, file_io.h how it is read and
// replaced). RecordFile loads and saves it and keeps a file it cannot trust.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "core/ports.h"
#include "core/result_table.h"
#include "records/file_io.h"
#include "records/paths.h"
#include "records/record_format.h"

namespace pelkora {

// What is found at the record path.
struct RecordFileContent : RecordLines {
  using State = BoundedRead::State;
  State state = State::Absent;
};

// Reads the record file at `path` without blocking and within the byte
// budget (RecordByteBudget): only a regular file is read; anything else
// there is Unreadable. A file past the budget is never in the saved form.
RecordFileContent ReadRecordFile(const std::filesystem::path& path, int lineCount);

class RecordFile {
 public:
  // How a load reads the file: ReadRecordFile, or a test's own.
  using Reader = std::function<RecordFileContent(const std::filesystem::path&, int lineCount)>;

  RecordFile(ResultTable& table, WindowPort& window, Reader reader = ReadRecordFile)
      : table_(table), window_(window), reader_(std::move(reader)) {}

  // The window's record directory (the program's directory, unless that is
  // not writable) + separator + 地址记录.txt, as a GBK text.
  Text RecordPath() const;

  // The file's bytes for the table as it stands.
  Text RecordBytes() const;

  // A file found at start-up that failed to load or is not in the form
  // saved here is kept as a backup (地址记录.txt.bak, or a numbered name)
  // before the first save replaces it; that save says where it went, and
  // fails when no backup can be made.
  bool SaveRecords();
  void SaveRecordsWithStatus();
  // Also removes the temporary files of saves cut off by a killed process.
  void LoadRecords();
  void ViewRecords();
  bool ConfirmClose();

  // Held for the whole of a save. Taking it (and never giving it back) at
  // the program's end waits for a save that is writing.
  std::mutex& RecordLock() { return recordLock_; }

 private:
  // Saves to `path`; `kept` receives the text of the backup this save made
  // of a file not in the program's form.
  bool SaveTo(const Text& path, std::optional<Text>& kept);
  void SetKeepOriginal();

  ResultTable& table_;
  WindowPort& window_;
  Reader reader_;
  std::mutex recordLock_;
  // The file found at start-up failed to load or is not in the program's
  // form: the first save keeps it before replacing it. Under recordLock_.
  bool keepOriginal_ = false;
};

}  // namespace pelkora
