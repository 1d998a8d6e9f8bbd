// The file operations on POSIX systems: names are bytes (UTF-8 here),
// files are opened with open(2), a save is made durable with fsync.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "records/file_io.h"

namespace pelkora {
namespace {

namespace fs = std::filesystem;

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

// Where no file can be created beside it (a read-only directory): the old
// file is rewritten in place, cut to the new length and flushed.
bool RewriteInPlace(const fs::path& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && WriteAll(fd, bytes) &&
            ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  return ok;
}

}  // namespace

file_io::ReadableFile::ReadableFile(const fs::path& path) {
  // Non-blocking, so that a FIFO or a device at the path cannot hold the
  // start.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    state_ = errno == ENOENT ? BoundedRead::State::Absent : BoundedRead::State::Unreadable;
    return;
  }
  handle_ = fd;
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) state_ = BoundedRead::State::Read;
}

file_io::ReadableFile::~ReadableFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

long file_io::ReadableFile::ReadSome(char* into, size_t size) {
  ssize_t n;
  do {
    n = read(static_cast<int>(handle_), into, size);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

bool WriteFileAtomically(const fs::path& path, std::string_view bytes) {
  struct stat old;
  const bool hadOld = stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);

  // The temporary file sits beside the target, so the rename stays within
  // one filesystem and replaces the old file in one step. Its name cannot
  // be guessed, and a name already taken is simply not used.
  fs::path temp;
  int fd = -1;
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    temp = file_io::TemporaryPath(path);
    fd = open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOCTTY | O_CLOEXEC, 0666);
    error = fd < 0 ? errno : 0;
  }
  if (fd < 0) return error != EEXIST && hadOld && RewriteInPlace(path, bytes);

  bool ok = true;
  if (hadOld) {
    // Owner first: a change of owner may clear mode bits.
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
      [[maybe_unused]] const int ignored = fchown(fd, old.st_uid, old.st_gid);
    }
    ok = fchmod(fd, old.st_mode & 07777) == 0;
  }
  ok = ok && WriteAll(fd, bytes) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }

  // Make the rename itself durable; the new file is in place either way.
  fs::path directory = path.parent_path();
  if (directory.empty()) directory = ".";
  const int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

}  // namespace pelkora
