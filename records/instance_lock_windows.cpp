// The instance lock on Windows: a lock file open without sharing.
#include <windows.h>

#include "records/instance_lock.h"

namespace pelkora {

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
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  state_ = State::Held;
}

InstanceLock::~InstanceLock() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace pelkora
