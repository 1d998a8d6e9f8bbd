#include "records/record_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/texts.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pelkora {
namespace {

#ifndef _WIN32
bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Converts with glibc's iconv. A byte sequence that does not convert becomes
// '?' and the conversion goes on after its first byte: a path text is shown
// and used as well as it can be, never refused.
Text ConvertText(std::string_view in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return Text(in);
  Text out;
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char buffer[256];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    const int error = errno;
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    if (result != static_cast<size_t>(-1) || error == E2BIG) continue;
    // EILSEQ (not convertible) or EINVAL (cut off at the end).
    out.push_back('?');
    ++inPtr;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  char* outPtr = buffer;
  size_t outLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  out.append(buffer, static_cast<size_t>(outPtr - buffer));
  iconv_close(cd);
  return out;
}
#endif

// Whether anything is at `path`: a file, a directory or something the
// program may not look at. Only a plain "not there" counts as absent, so a
// path that exists but cannot be read is reported when it is opened.
bool PathExists(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return status.type() != std::filesystem::file_type::not_found;
}

// Reads a file line by line. A line ends at CR LF, and also at a lone LF or
// a lone CR, as a file edited by hand may have them; CR LF is one line end.
// A read error ends the file like its end does.
class LineReader {
 public:
  // Null when the file cannot be opened for reading (a directory included).
  static std::unique_ptr<LineReader> Open(const std::filesystem::path& path) {
#ifdef _WIN32
    std::FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr) return nullptr;
#else
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (file == nullptr) return nullptr;
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
      std::fclose(file);
      return nullptr;
    }
#endif
    return std::unique_ptr<LineReader>(new LineReader(file));
  }
  ~LineReader() { std::fclose(file_); }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  bool AtEnd() {
    const int c = std::getc(file_);
    if (c == EOF) return true;
    std::ungetc(c, file_);
    return false;
  }

  // The next line without its line end.
  Text ReadLine() {
    Text line;
    for (int c = std::getc(file_); c != EOF; c = std::getc(file_)) {
      if (c == '\n') break;
      if (c == '\r') {
        const int next = std::getc(file_);
        if (next != '\n' && next != EOF) std::ungetc(next, file_);
        break;
      }
      line.push_back(static_cast<char>(c));
    }
    return line;
  }

 private:
  explicit LineReader(std::FILE* file) : file_(file) {}
  std::FILE* file_;
};

std::atomic<unsigned> tempCounter{0};

}  // namespace

#ifdef _WIN32

std::filesystem::path NativePath(const Text& gbkPath) {
  if (gbkPath.empty()) return std::filesystem::path();
  const int length =
      MultiByteToWideChar(936, 0, gbkPath.data(), static_cast<int>(gbkPath.size()), nullptr, 0);
  if (length <= 0) return std::filesystem::path();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(936, 0, gbkPath.data(), static_cast<int>(gbkPath.size()), wide.data(),
                      length);
  return std::filesystem::path(wide);
}

Text PathText(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  if (wide.empty()) return Text();
  const int length = WideCharToMultiByte(936, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  if (length <= 0) return Text();
  Text out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(936, 0, wide.data(), static_cast<int>(wide.size()), out.data(), length,
                      nullptr, nullptr);
  return out;
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path temp = path;
  temp += L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
          std::to_wstring(tempCounter.fetch_add(1));
  HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    DWORD written = 0;
    ok = WriteFile(file, bytes.data() + done, chunk, &written, nullptr) && written > 0;
    done += written;
  }
  ok = ok && FlushFileBuffers(file);
  ok = CloseHandle(file) && ok;
  ok = ok &&
       MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) DeleteFileW(temp.c_str());
  return ok;
}

#else

std::filesystem::path NativePath(const Text& gbkPath) {
  if (IsAscii(gbkPath)) return std::filesystem::path(gbkPath);
  return std::filesystem::path(ConvertText(gbkPath, "UTF-8", "GB18030"));
}

Text PathText(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  if (IsAscii(bytes)) return bytes;
  return ConvertText(bytes, "GB18030", "UTF-8");
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  // The temporary file sits beside the target, so the rename stays within
  // one filesystem and replaces the old file in one step.
  std::filesystem::path temp = path;
  temp += ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(tempCounter.fetch_add(1));
  const int fd = open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return false;

  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      ok = errno == EINTR;
    } else {
      done += static_cast<size_t>(written);
    }
  }
  ok = ok && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }

  // Make the rename itself durable; the new file is in place either way.
  std::filesystem::path directory = path.parent_path();
  if (directory.empty()) directory = ".";
  const int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

#endif

Text RecordFile::RecordPath() const {
  return JoinTexts(window_.RecordDirectory(), PathSeparator, texts::RecordFileName);
}

// Line k of the file holds the address of piece k, whatever order the list
// shows: at start-up LoadRecords gives line k to row k, and that row holds
// piece k then. So the rows are written in the order of their numbers; while
// the list stands in number order (always during a run) that is simply the
// row order. The number in front of each line is the line's position.
Text RecordFile::RecordBytes() const {
  std::vector<std::pair<double, Text>> rows;
  const int rowCount = table_.RowCount();
  rows.reserve(static_cast<size_t>(rowCount));
  for (int r = 0; r < rowCount; ++r) {
    rows.emplace_back(TextToNumber(table_.GetCell(r, NumberColumn)),
                      table_.GetCell(r, AddressColumn));
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  Text bytes;
  int k = 0;
  for (const auto& row : rows) {
    bytes += JoinTexts(NumberToText(++k), texts::RecordSeparator, row.second, texts::CrLf);
  }
  return bytes;
}

bool RecordFile::SaveRecords() { return SaveTo(RecordPath()); }

bool RecordFile::SaveTo(const Text& path) {
  // The record lock first, the table lock (inside GetCell) only under it.
  std::lock_guard lock(recordLock_);
  return WriteFileAtomically(NativePath(path), RecordBytes());
}

void RecordFile::SaveRecordsWithStatus() {
  const Text path = RecordPath();
  const bool saved = SaveTo(path);
  window_.ShowStatus(
      JoinTexts(texts::FilePrefix, path, saved ? texts::SavedSuffix : texts::SaveFailedSuffix));
}

void RecordFile::LoadRecords() {
  const Text path = RecordPath();
  const std::filesystem::path nativePath = NativePath(path);
  if (!PathExists(nativePath)) return;
  auto reader = LineReader::Open(nativePath);
  if (!reader) {
    window_.ShowStatus(JoinTexts(texts::FilePrefix, path, texts::OpenFailedSuffix));
    return;
  }
  // Line r goes to row r; lines past the last row would change nothing, so
  // reading stops there.
  for (int r = 0; r < table_.RowCount() && !reader->AtEnd(); ++r) {
    const Text line = TextUpToZero(reader->ReadLine());
    table_.SetCell(r, AddressColumn, TextAfter(line, texts::RecordSeparator));
  }
  window_.ShowStatus(JoinTexts(texts::LoadPrefix, path, texts::LoadedSuffix));
}

void RecordFile::ViewRecords() {
  const Text path = RecordPath();
  if (PathExists(NativePath(path))) {
    window_.LaunchProgram(texts::EditorProgram, path);
  } else {
    window_.ShowMessageBox(JoinTexts(texts::ViewPrefix, path, texts::ViewFailedSuffix), MbOk,
                           Text());
  }
}

bool RecordFile::ConfirmClose() {
  if (SaveRecords()) return true;
  return window_.ShowMessageBox(texts::CloseSaveFailed, MbYesNo | MbIconError, texts::ErrorTitle) ==
         IdYes;
}

}  // namespace pelkora
