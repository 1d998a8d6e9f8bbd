// The instance lock on POSIX systems: flock(2) on the directory.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "records/instance_lock.h"

namespace pelkora {

// An advisory lock on the directory itself: it needs no file of its own, so
// it works in a read-only directory too.
InstanceLock::InstanceLock(const std::filesystem::path& recordPath) {
  std::filesystem::path directory = recordPath.parent_path();
  if (directory.empty()) directory = ".";
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  int result;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    handle_ = fd;
    state_ = State::Held;
    return;
  }
  state_ = errno == EWOULDBLOCK ? State::Taken : State::Unavailable;
  close(fd);
}

InstanceLock::~InstanceLock() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

}  // namespace pelkora
