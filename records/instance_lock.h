// One program per record file: a program holds the lock of the directory
// its record file lives in for as long as it runs. The lock is the
// platform's own lock on an open file, so a program that crashes or is
// killed lets go of it with its process. instance_lock_posix.cpp and
// instance_lock_windows.cpp take it each platform's way.
#pragma once

#include <cstdint>
#include <filesystem>

namespace pelkora {

class InstanceLock {
 public:
  enum class State {
    Held,         // this program holds it
    Taken,        // another program holds it
    Unavailable,  // it cannot be taken here (e.g. the directory is gone)
  };

  // Tries, without waiting, to take the lock for the record file at
  // `recordPath`.
  explicit InstanceLock(const std::filesystem::path& recordPath);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  State GetState() const { return state_; }

 private:
  State state_ = State::Unavailable;
  std::intptr_t handle_ = -1;  // the platform's file descriptor or handle
};

}  // namespace pelkora
