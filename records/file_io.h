// Reading and replacing files as the record file needs it: bounded reads,
// atomic replacement, backups and the temporary files of saves (the paths
// themselves are in paths.h). What differs by platform lives in
// file_io_posix.cpp and file_io_windows.cpp, the rest (std::filesystem) in
// file_io.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/text.h"

namespace pelkora {

// What a bounded read found at a path.
struct BoundedRead {
  enum class State { Absent, Unreadable, Read };
  State state = State::Absent;
  std::string bytes;      // the first bytes, at most as many as asked for
  bool complete = false;  // the whole file, without a read error
};

// Reads at most `maxBytes` of the file at `path` without blocking: only a
// regular file is read, anything else there is Unreadable. Memory grows
// with the file, not with `maxBytes`.
BoundedRead ReadBounded(const std::filesystem::path& path, size_t maxBytes);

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

// What the first backup's name adds to the file's: ".bak".
extern const char BackupExtension[];

// Keeps the entry at `original` under a backup name not taken yet (".bak",
// then ".1.bak", ".2.bak", ...): a hard link where the filesystem has them
// (the bytes stay as they are, whatever the entry is), else a copy of a
// regular file. Returns the suffix of the name used; nothing when no backup
// could be made.
std::optional<std::string> KeepBackup(const std::filesystem::path& original);

// Removes the temporary files that saves of `recordPath` left behind when
// the process was killed. Only safe while no other program saves it.
void RemoveStaleTemporaryFiles(const std::filesystem::path& recordPath);

// Between file_io.cpp and the platform's file.
namespace file_io {

// A name beside `path` for a save's temporary file, different each time.
std::filesystem::path TemporaryPath(const std::filesystem::path& path);

// A file opened for reading, if it is a regular file, without blocking on
// anything else (a FIFO, a device); closed with the object.
class ReadableFile {
 public:
  explicit ReadableFile(const std::filesystem::path& path);
  ~ReadableFile();
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;

  // Read for an open regular file; Absent or Unreadable otherwise.
  BoundedRead::State State() const { return state_; }
  // Reads up to `size` bytes into `into`: their count, 0 at the end, -1 on
  // an error.
  long ReadSome(char* into, size_t size);

 private:
  BoundedRead::State state_ = BoundedRead::State::Unreadable;
  std::intptr_t handle_ = -1;  // the platform's file descriptor or handle
};

}  // namespace file_io
}  // namespace pelkora
