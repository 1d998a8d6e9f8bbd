// 地址记录.txt: the address column of the ResultTable, one GBK line per row,
// "k、cell" + CR LF, kept in the program's directory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "core/ports.h"
#include "core/result_table.h"

namespace pelkora {

#ifdef _WIN32
// GBK texts and Windows' own UTF-16.
std::wstring GbkToWide(std::string_view text);
Text WideToGbk(const std::wstring& wide);
#endif

// The filesystem path of a GBK path text (the name on disk is UTF-8 here).
std::filesystem::path NativePath(const Text& gbkPath);
// The GBK text of a filesystem path (for texts that name it).
Text PathText(const std::filesystem::path& path);

// The text of a directory the platform names by `directory`: its GBK text
// when the name is valid in the locale, otherwise its raw bytes, which
// NativePath maps back onto the same directory.
Text DirectoryText(const std::filesystem::path& directory);
// The directory of the running executable from the platform's own record of
// it, raw; empty where there is none.
std::filesystem::path ExecutableDirectory();

// A write that would pass the process's file size limit fails as a write
// error instead of ending the process. Called once at the program's start.
void IgnoreFileSizeSignal();

// Writes `bytes` as the whole content of `path`, replacing any old content
// atomically: a temporary file beside it (of a name no one can predict) is
// written, flushed and renamed over the old one, so a failed write leaves
// the old file as it was. The new file keeps the old one's mode (and owner,
// where permitted). Where no file can be created beside it, an existing
// file is rewritten in place and flushed instead.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The file a save of `path` replaces: the final target when `path` is a
// symbolic link to a regular file (or to a file not yet there), else `path`.
std::filesystem::path WriteTarget(const std::filesystem::path& path);

// Removes the temporary files that saves of `recordPath` left behind when
// the process was killed. Only safe while no other program saves it.
void RemoveStaleTemporaryFiles(const std::filesystem::path& recordPath);

// Loading reads at most this many bytes of the record file.
inline constexpr size_t RecordByteBudget = size_t{1} << 20;

// What is found at the record path.
struct RecordFileContent {
  enum class State { Absent, Unreadable, Read };
  State state = State::Absent;
  // The first lines (at most the count asked for), GBK, without line ends.
  std::vector<Text> lines;
  // Exactly the form SaveRecords writes: the count of CR LF lines "k、cell"
  // with k = 1, 2, ... in order, within the byte budget, nothing else.
  bool ownForm = false;
  // The file was UTF-8 (an editor's) and its lines were converted.
  bool utf8 = false;
};

// Reads the record file at `path` without blocking and within the byte
// budget: only a regular file is read; anything else there is Unreadable.
// A line ends at CR LF, LF or CR. A UTF-8 file (valid UTF-8 holding the
// separator only in its UTF-8 form, with or without a byte-order mark) is
// converted to GBK.
RecordFileContent ReadRecordFile(const std::filesystem::path& path, int lineCount);

class RecordFile {
 public:
  RecordFile(ResultTable& table, WindowPort& window) : table_(table), window_(window) {}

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

  // When set and true for the path, opening the file for loading fails as
  // if the platform refused it.
  std::function<bool(const std::filesystem::path&)> OpenRefused;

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
  std::mutex recordLock_;
  // The file found at start-up failed to load or is not in the program's
  // form: the first save keeps it before replacing it. Under recordLock_.
  bool keepOriginal_ = false;
};

}  // namespace pelkora
