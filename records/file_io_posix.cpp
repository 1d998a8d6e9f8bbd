// The file operations on POSIX systems: names are bytes (UTF-8 here),
// files are opened with open(2), a save is made durable with fsync.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "core/text_encoding.h"
#include "records/file_io.h"

namespace pelkora {
namespace {

namespace fs = std::filesystem;

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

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

fs::path NativePath(const Text& gbkPath) {
  if (IsAscii(gbkPath)) return fs::path(gbkPath);
  // Names are UTF-8 here, but a directory may have a name that is not (its
  // text is then its raw bytes, see DirectoryText). Each name on the way is
  // taken converted where that exists, raw where only that exists, and
  // converted otherwise (a file yet to be made).
  std::string native;
  size_t pos = 0;
  while (pos <= gbkPath.size()) {
    size_t end = gbkPath.find('/', pos);
    if (end == Text::npos) end = gbkPath.size();
    const std::string_view name = std::string_view(gbkPath).substr(pos, end - pos);
    if (IsAscii(name)) {
      native += name;
    } else {
      const std::string utf8 = GbkToUtf8(name);
      native +=
          !Exists(native + utf8) && Exists(native + std::string(name)) ? std::string(name) : utf8;
    }
    if (end == gbkPath.size()) break;
    native += '/';
    pos = end + 1;
  }
  return fs::path(native);
}

Text PathText(const fs::path& path) {
  const std::string& bytes = path.native();
  if (IsAscii(bytes)) return bytes;
  return Utf8ToGbk(bytes);
}

Text DirectoryText(const fs::path& directory) {
  const std::string& bytes = directory.native();
  if (ValidUtf8Prefix(bytes) == bytes.size()) return PathText(directory);
  return bytes;
}

fs::path ExecutableDirectory() {
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : program.parent_path();
}

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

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
