// 地址记录.txt: the address column of the ResultTable, one GBK line per row,
// "k、cell" + CR LF, kept in the program's directory.
#pragma once

#include <filesystem>
#include <mutex>

#include "core/ports.h"
#include "core/result_table.h"

namespace pelkora {

// The filesystem path of a GBK path text (the name on disk is UTF-8 here).
std::filesystem::path NativePath(const Text& gbkPath);
// The GBK text of a filesystem path (for texts that name it).
Text PathText(const std::filesystem::path& path);

// Writes `bytes` as the whole content of `path`, replacing any old content
// atomically: a temporary file beside it is written, flushed and renamed
// over the old one, so a failed write leaves the old file as it was.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

class RecordFile {
 public:
  RecordFile(ResultTable& table, WindowPort& window) : table_(table), window_(window) {}

  // The window's record directory (the program's directory, unless that is
  // not writable) + separator + 地址记录.txt, as a GBK text.
  Text RecordPath() const;

  // The file's bytes for the table as it stands.
  Text RecordBytes() const;

  bool SaveRecords();
  void SaveRecordsWithStatus();
  void LoadRecords();
  void ViewRecords();
  bool ConfirmClose();

  // Held for the whole of a save. Taking it (and never giving it back) at
  // the program's end waits for a save that is writing.
  std::mutex& RecordLock() { return recordLock_; }

 private:
  bool SaveTo(const Text& path);

  ResultTable& table_;
  WindowPort& window_;
  std::mutex recordLock_;
};

}  // namespace pelkora
