#include "records/record_file.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <random>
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

namespace fs = std::filesystem;

constexpr char Utf8Separator[] = "\xE3\x80\x81";  // 、 in UTF-8
constexpr char ByteOrderMark[] = "\xEF\xBB\xBF";

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The length of the longest prefix of `bytes` that is valid UTF-8.
size_t ValidUtf8Prefix(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    size_t length = 0;
    unsigned min = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      length = 2, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4, min = 0x10000;
    } else {
      return i;
    }
    if (i + length > bytes.size()) return i;
    unsigned code = b & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(bytes[i + k]);
      if ((c & 0xC0) != 0x80) return i;
      code = (code << 6) | (c & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return i;
    i += length;
  }
  return i;
}

// A text editor's UTF-8 file of records: valid UTF-8 (up to a character
// cut off at the byte budget) that holds the separator only in its UTF-8
// form.
bool IsUtf8Records(std::string_view bytes, bool cut) {
  const size_t valid = ValidUtf8Prefix(bytes);
  if (valid != bytes.size() && !(cut && bytes.size() - valid < 4)) return false;
  return bytes.find(Utf8Separator) != std::string_view::npos &&
         bytes.find(texts::RecordSeparator) == std::string_view::npos;
}

// Whether `bytes` is exactly what SaveRecords writes for `lineCount` rows.
bool IsOwnForm(std::string_view bytes, int lineCount) {
  const std::string_view separator = texts::RecordSeparator;
  const std::string_view cellEnd("\r\n\0", 3);
  size_t pos = 0;
  for (int k = 1; k <= lineCount; ++k) {
    const std::string head = std::to_string(k) + std::string(separator);
    if (bytes.substr(pos, head.size()) != head) return false;
    pos += head.size();
    const size_t end = bytes.find_first_of(cellEnd, pos);
    if (end == std::string_view::npos || bytes.substr(end, 2) != "\r\n") return false;
    pos = end + 2;
  }
  return pos == bytes.size();
}

// Up to `lineCount` lines of `text`. A line ends at CR LF, and also at a
// lone LF or a lone CR, as a file edited by hand may have them; CR LF is
// one line end. A last line without a line end counts; nothing after the
// last line end does.
std::vector<Text> SplitLines(std::string_view text, int lineCount) {
  std::vector<Text> lines;
  size_t pos = 0;
  while (pos < text.size() && static_cast<int>(lines.size()) < lineCount) {
    const size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(pos));
      break;
    }
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
    if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
  return lines;
}

// A random name part for a temporary file; the generator is seeded from
// the system's random source once per process.
std::string RandomNamePart() {
  static std::mutex mutex;
  static std::mt19937_64 generator{[] {
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32) ^ device();
  }()};
  uint64_t value = 0;
  {
    std::lock_guard lock(mutex);
    value = generator();
  }
  static const char digits[] = "0123456789abcdefghijklmnopqrstuv";
  std::string name;
  for (int i = 0; i < 12; ++i, value >>= 5) name.push_back(digits[value & 31]);
  return name;
}

// `path` with `suffix` appended to its file name.
fs::path WithSuffix(const fs::path& path, std::string_view suffix) {
  fs::path result = path;
  result += fs::path(std::string(suffix));
  return result;
}

// The name of the n-th backup: ".bak", then ".1.bak", ".2.bak", ...
std::string BackupSuffix(int n) {
  return n == 0 ? std::string(texts::BackupExtension)
                : "." + std::to_string(n) + texts::BackupExtension;
}

// Keeps the entry at `original` under a backup name that is not taken yet:
// a hard link where the filesystem has them (the bytes stay as they are,
// whatever the entry is), else a copy of a regular file. Returns the suffix
// of the name used.
std::optional<std::string> KeepBackup(const fs::path& original) {
  for (int n = 0; n < 1000; ++n) {
    const std::string suffix = BackupSuffix(n);
    const fs::path backup = WithSuffix(original, suffix);
    std::error_code ec;
    fs::create_hard_link(original, backup, ec);
    if (!ec) return suffix;
    if (ec == std::errc::file_exists) continue;
    if (!fs::is_regular_file(original, ec)) return std::nullopt;
    fs::copy_file(original, backup, fs::copy_options::none, ec);
    if (!ec) return suffix;
    if (ec != std::errc::file_exists) {
      fs::remove(backup, ec);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

#ifdef _WIN32
Text Utf8ToGbk(std::string_view utf8);
#else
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

Text Utf8ToGbk(std::string_view utf8) { return ConvertText(utf8, "GB18030", "UTF-8"); }

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}
#endif

// Whether anything is at `path`: a file, a directory or something the
// program may not look at. Only a plain "not there" counts as absent, so a
// path that exists but cannot be read is reported when it is opened.
bool PathExists(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  return status.type() != fs::file_type::not_found;
}

// Reads at most RecordByteBudget + 1 bytes of a regular file, never
// blocking on what is not one.
struct BoundedRead {
  RecordFileContent::State state = RecordFileContent::State::Absent;
  std::string bytes;
  bool complete = false;  // the whole file, without a read error
};

// Reads what `readSome` gives (the count of bytes it put into the buffer, 0
// at the end, -1 on an error) as it comes, until the end or one byte past the
// budget; the bytes within the budget are kept.
template <class ReadSome>
void ReadUpToBudget(ReadSome readSome, BoundedRead& result) {
  char chunk[16 * 1024];
  bool failed = false;
  while (result.bytes.size() <= RecordByteBudget) {
    const size_t want = std::min(sizeof chunk, RecordByteBudget + 1 - result.bytes.size());
    const long n = readSome(chunk, want);
    if (n < 0) failed = true;
    if (n <= 0) break;
    result.bytes.append(chunk, static_cast<size_t>(n));
  }
  result.complete = !failed && result.bytes.size() <= RecordByteBudget;
  if (result.bytes.size() > RecordByteBudget) result.bytes.resize(RecordByteBudget);
}

#ifdef _WIN32
BoundedRead ReadBounded(const fs::path& path) {
  BoundedRead result;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    result.state = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                       ? RecordFileContent::State::Absent
                       : RecordFileContent::State::Unreadable;
    return result;
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    result.state = RecordFileContent::State::Unreadable;
    return result;
  }
  result.state = RecordFileContent::State::Read;
  ReadUpToBudget(
      [file](char* into, size_t size) -> long {
        DWORD read = 0;
        if (!ReadFile(file, into, static_cast<DWORD>(size), &read, nullptr)) return -1;
        return static_cast<long>(read);
      },
      result);
  CloseHandle(file);
  return result;
}
#else
BoundedRead ReadBounded(const fs::path& path) {
  BoundedRead result;
  // Non-blocking, so that a FIFO or a device at the path cannot hold the
  // start; only a regular file is read.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    result.state =
        errno == ENOENT ? RecordFileContent::State::Absent : RecordFileContent::State::Unreadable;
    return result;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    result.state = RecordFileContent::State::Unreadable;
    return result;
  }
  result.state = RecordFileContent::State::Read;
  ReadUpToBudget(
      [fd](char* into, size_t size) -> long {
        ssize_t n;
        do {
          n = read(fd, into, size);
        } while (n < 0 && errno == EINTR);
        return static_cast<long>(n);
      },
      result);
  close(fd);
  return result;
}
#endif

}  // namespace

RecordFileContent ReadRecordFile(const fs::path& path, int lineCount) {
  RecordFileContent content;
  BoundedRead read = ReadBounded(path);
  content.state = read.state;
  if (read.state != RecordFileContent::State::Read) return content;
  std::string_view bytes = read.bytes;
  if (IsUtf8Records(bytes, !read.complete)) {
    if (bytes.starts_with(ByteOrderMark)) bytes.remove_prefix(3);
    content.utf8 = true;
    content.lines = SplitLines(Utf8ToGbk(bytes.substr(0, ValidUtf8Prefix(bytes))), lineCount);
    return content;
  }
  content.lines = SplitLines(bytes, lineCount);
  content.ownForm = read.complete && IsOwnForm(bytes, lineCount);
  return content;
}

fs::path WriteTarget(const fs::path& path) {
  std::error_code ec;
  fs::path target = path;
  for (int hops = 0; hops < 40 && fs::is_symlink(target, ec); ++hops) {
    fs::path next = fs::read_symlink(target, ec);
    if (ec) return path;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  const auto status = fs::symlink_status(target, ec);
  if (status.type() == fs::file_type::regular) return target;
  if (status.type() == fs::file_type::not_found && fs::is_directory(target.parent_path(), ec)) {
    return target;
  }
  return path;
}

#ifdef _WIN32

namespace {

Text WideToCodePage(const std::wstring& wide, UINT codePage) {
  if (wide.empty()) return Text();
  const int length = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  if (length <= 0) return Text();
  Text out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), out.data(), length,
                      nullptr, nullptr);
  return out;
}

std::wstring CodePageToWide(std::string_view text, UINT codePage) {
  if (text.empty()) return std::wstring();
  const int length =
      MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// GB18030 (code page 54936), which holds every character and GBK's bytes for
// GBK's; plain GBK (936) where the system has no GB18030 (wine has none).
UINT GbkCodePage() {
  static const UINT codePage = IsValidCodePage(54936) ? 54936 : 936;
  return codePage;
}

Text Utf8ToGbk(std::string_view utf8) {
  return WideToCodePage(CodePageToWide(utf8, CP_UTF8), GbkCodePage());
}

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

std::wstring GbkToWide(std::string_view text) { return CodePageToWide(text, GbkCodePage()); }

Text WideToGbk(const std::wstring& wide) { return WideToCodePage(wide, GbkCodePage()); }

std::filesystem::path NativePath(const Text& gbkPath) {
  return std::filesystem::path(GbkToWide(gbkPath));
}

Text PathText(const std::filesystem::path& path) { return WideToGbk(path.native()); }

Text DirectoryText(const std::filesystem::path& directory) { return PathText(directory); }

std::filesystem::path ExecutableDirectory() {
  std::wstring name(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
  if (length == 0 || length >= name.size()) return std::filesystem::path();
  name.resize(length);
  return std::filesystem::path(name).parent_path();
}

void IgnoreFileSizeSignal() {}  // no such signal here

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  const DWORD oldAttributes = GetFileAttributesW(path.c_str());
  const bool hadOld =
      oldAttributes != INVALID_FILE_ATTRIBUTES && !(oldAttributes & FILE_ATTRIBUTE_DIRECTORY);
  std::filesystem::path temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
    temp = WithSuffix(path, texts::TemporaryInfix + RandomNamePart());
    file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  }
  if (file == INVALID_HANDLE_VALUE) {
    return error != ERROR_FILE_EXISTS && hadOld && RewriteInPlace(path, bytes);
  }
  bool ok = WriteAll(file, bytes) && FlushFileBuffers(file);
  ok = CloseHandle(file) && ok;
  // The old file's attributes (read-only, hidden, ...) go to the new one.
  if (ok && hadOld) SetFileAttributesW(temp.c_str(), oldAttributes);
  ok = ok &&
       MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) {
    SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(temp.c_str());
  }
  return ok;
}

#else

namespace {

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

std::filesystem::path NativePath(const Text& gbkPath) {
  if (IsAscii(gbkPath)) return std::filesystem::path(gbkPath);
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
      const std::string utf8 = ConvertText(name, "UTF-8", "GB18030");
      native +=
          !Exists(native + utf8) && Exists(native + std::string(name)) ? std::string(name) : utf8;
    }
    if (end == gbkPath.size()) break;
    native += '/';
    pos = end + 1;
  }
  return std::filesystem::path(native);
}

Text PathText(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  if (IsAscii(bytes)) return bytes;
  return ConvertText(bytes, "GB18030", "UTF-8");
}

Text DirectoryText(const std::filesystem::path& directory) {
  const std::string& bytes = directory.native();
  if (ValidUtf8Prefix(bytes) == bytes.size()) return PathText(directory);
  return bytes;
}

std::filesystem::path ExecutableDirectory() {
  std::string name(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", name.data(), name.size());
  if (length <= 0 || static_cast<size_t>(length) >= name.size()) return std::filesystem::path();
  name.resize(static_cast<size_t>(length));
  return std::filesystem::path(name).parent_path();
}

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  struct stat old;
  const bool hadOld = stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);

  // The temporary file sits beside the target, so the rename stays within
  // one filesystem and replaces the old file in one step. Its name cannot
  // be guessed, and a name already taken is simply not used.
  std::filesystem::path temp;
  int fd = -1;
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    temp = WithSuffix(path, texts::TemporaryInfix + RandomNamePart());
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

bool RecordFile::SaveRecords() {
  std::optional<Text> kept;
  const bool saved = SaveTo(RecordPath(), kept);
  if (kept) window_.ShowStatus(JoinTexts(texts::KeptPrefix, *kept, texts::KeptSuffix));
  return saved;
}

bool RecordFile::SaveTo(const Text& path, std::optional<Text>& kept) {
  // The record lock first, the table lock (inside GetCell) only under it.
  std::lock_guard lock(recordLock_);
  const fs::path nativePath = NativePath(path);
  const fs::path target = WriteTarget(nativePath);
  if (keepOriginal_) {
    // The file found at start-up is kept as it is before anything replaces
    // it; without a backup there is no save. Gone by now: nothing to keep.
    if (PathExists(target)) {
      const std::optional<std::string> suffix = KeepBackup(target);
      if (!suffix) return false;
      kept = JoinTexts(target == nativePath ? path : PathText(target), *suffix);
    }
    keepOriginal_ = false;
  }
  return WriteFileAtomically(target, RecordBytes());
}

void RecordFile::SaveRecordsWithStatus() {
  const Text path = RecordPath();
  std::optional<Text> kept;
  const bool saved = SaveTo(path, kept);
  window_.ShowStatus(
      JoinTexts(texts::FilePrefix, path, saved ? texts::SavedSuffix : texts::SaveFailedSuffix,
                kept ? JoinTexts(texts::KeptPrefix, *kept, texts::KeptSuffix) : Text()));
}

void RecordFile::LoadRecords() {
  const Text path = RecordPath();
  const fs::path nativePath = NativePath(path);
  RemoveStaleTemporaryFiles(nativePath);
  RecordFileContent content;
  if (OpenRefused && PathExists(nativePath) && OpenRefused(nativePath)) {
    content.state = RecordFileContent::State::Unreadable;
  } else {
    content = ReadRecordFile(nativePath, table_.RowCount());
  }
  switch (content.state) {
    case RecordFileContent::State::Absent:
      return;
    case RecordFileContent::State::Unreadable:
      SetKeepOriginal();
      window_.ShowStatus(
          JoinTexts(texts::FilePrefix, path, texts::OpenFailedSuffix, texts::KeptOnSaveNote));
      return;
    case RecordFileContent::State::Read:
      break;
  }
  // Line r goes to row r; lines past the last row would change nothing and
  // are not read.
  for (size_t r = 0; r < content.lines.size(); ++r) {
    table_.SetCell(static_cast<int>(r), AddressColumn,
                   TextAfter(TextUpToZero(content.lines[r]), texts::RecordSeparator));
  }
  if (!content.ownForm) SetKeepOriginal();
  window_.ShowStatus(JoinTexts(texts::LoadPrefix, path, texts::LoadedSuffix,
                               content.ownForm ? Text() : Text(texts::ForeignFormNote)));
}

void RecordFile::SetKeepOriginal() {
  std::lock_guard lock(recordLock_);
  keepOriginal_ = true;
}

void RemoveStaleTemporaryFiles(const std::filesystem::path& recordPath) {
  const fs::path::string_type prefix =
      WithSuffix(recordPath.filename(), texts::TemporaryInfix).native();
  std::error_code ec;
  fs::directory_iterator entries(
      recordPath.parent_path().empty() ? fs::path(".") : recordPath.parent_path(), ec);
  for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
    const fs::path& entry = entries->path();
    std::error_code ignored;
    if (entry.filename().native().starts_with(prefix)) fs::remove(entry, ignored);
  }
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
