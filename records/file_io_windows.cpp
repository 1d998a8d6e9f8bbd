// The file operations on Windows: names are UTF-16 through the wide API,
// a save is made durable with FlushFileBuffers and MOVEFILE_WRITE_THROUGH.
#include <windows.h>

#include <algorithm>

#include "records/file_io.h"

namespace pelkora {
namespace {

namespace fs = std::filesystem;

bool WriteAll(HANDLE file, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

// Where no file can be created beside it: the old file is rewritten in
// place, cut to the new length and flushed.
bool RewriteInPlace(const fs::path& path, std::string_view bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = GetFileType(file) == FILE_TYPE_DISK && WriteAll(file, bytes) && SetEndOfFile(file) &&
            FlushFileBuffers(file);
  ok = CloseHandle(file) && ok;
  return ok;
}

}  // namespace

file_io::ReadableFile::ReadableFile(const fs::path& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    state_ = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                 ? BoundedRead::State::Absent
                 : BoundedRead::State::Unreadable;
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  // Only a file on disk is read: no pipe, console or device.
  if (GetFileType(file) == FILE_TYPE_DISK) state_ = BoundedRead::State::Read;
}

file_io::ReadableFile::~ReadableFile() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

long file_io::ReadableFile::ReadSome(char* into, size_t size) {
  DWORD read = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), into, static_cast<DWORD>(size), &read,
                nullptr)) {
    return -1;
  }
  return static_cast<long>(read);
}

bool WriteFileAtomically(const fs::path& path, std::string_view bytes) {
  const DWORD oldAttributes = GetFileAttributesW(path.c_str());
  const bool hadOld =
      oldAttributes != INVALID_FILE_ATTRIBUTES && !(oldAttributes & FILE_ATTRIBUTE_DIRECTORY);
  // Windows replaces no read-only file (MoveFileExW fails over one with
  // ERROR_ACCESS_DENIED, where wine replaces it): the save fails at once,
  // the file stays as it is.
  if (hadOld && (oldAttributes & FILE_ATTRIBUTE_READONLY)) return false;
  fs::path temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
    temp = file_io::TemporaryPath(path);
    file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  }
  if (file == INVALID_HANDLE_VALUE) {
    return error != ERROR_FILE_EXISTS && hadOld && RewriteInPlace(path, bytes);
  }
  bool ok = WriteAll(file, bytes) && FlushFileBuffers(file);
  ok = CloseHandle(file) && ok;
  // The old file's attributes (hidden, archive, ...) go to the new one.
  if (ok && hadOld) SetFileAttributesW(temp.c_str(), oldAttributes);
  ok = ok &&
       MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) {
    SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(temp.c_str());
  }
  return ok;
}

}  // namespace pelkora
