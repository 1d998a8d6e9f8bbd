#include "records/instance_lock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace pelkora {

#ifdef _WIN32

// What the lock file's name adds to the record file's.
constexpr char LockExtension[] = ".lock";

// A lock file beside the record file, open without sharing and deleted with
// its last handle.
InstanceLock::InstanceLock(const std::filesystem::path& recordPath) {
  std::filesystem::path lockPath = recordPath;
  lockPath += std::filesystem::path(LockExtension);
  HANDLE handle =
      CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    state_ = error == ERROR_SHARING_VIOLATION ? State::Taken : State::Unavailable;
    return;
  }
  handle_ = handle;
  state_ = State::Held;
}

InstanceLock::~InstanceLock() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
}

#else

// An advisory lock on the directory itself: it needs no file of its own, so
// it works in a read-only directory too.
InstanceLock::InstanceLock(const std::filesystem::path& recordPath) {
  std::filesystem::path directory = recordPath.parent_path();
  if (directory.empty()) directory = ".";
  fd_ = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  int result;
  do {
    result = flock(fd_, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    state_ = State::Held;
    return;
  }
  state_ = errno == EWOULDBLOCK ? State::Taken : State::Unavailable;
  close(fd_);
  fd_ = -1;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) close(fd_);
}

#endif

}  // namespace pelkora
