#include "records/file_io.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <random>
#include <system_error>

namespace pelkora {

const char BackupExtension[] = ".bak";

namespace {

namespace fs = std::filesystem;

// Between the file name and the random part of a save's temporary file.
constexpr char TemporaryInfix[] = ".tmp-";

// `path` with `suffix` appended to its file name.
fs::path WithSuffix(const fs::path& path, std::string_view suffix) {
  fs::path result = path;
  result += fs::path(std::string(suffix));
  return result;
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

// The name of the n-th backup: ".bak", then ".1.bak", ".2.bak", ...
std::string BackupSuffix(int n) {
  // Appended piece by piece: "." + std::to_string(n) draws a false
  // -Wrestrict from mingw's GCC 12.
  std::string suffix;
  if (n > 0) suffix.append(".").append(std::to_string(n));
  return suffix.append(BackupExtension);
}

}  // namespace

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

void RemoveStaleTemporaryFiles(const fs::path& recordPath) {
  const fs::path::string_type prefix = WithSuffix(recordPath.filename(), TemporaryInfix).native();
  std::error_code ec;
  fs::directory_iterator entries(
      recordPath.parent_path().empty() ? fs::path(".") : recordPath.parent_path(), ec);
  for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
    const fs::path& entry = entries->path();
    std::error_code ignored;
    if (entry.filename().native().starts_with(prefix)) fs::remove(entry, ignored);
  }
}

BoundedRead ReadBounded(const fs::path& path, size_t maxBytes) {
  BoundedRead result;
  file_io::ReadableFile file(path);
  result.state = file.State();
  if (result.state != BoundedRead::State::Read) return result;
  // As it comes, until the end or one byte past the budget.
  char chunk[16 * 1024];
  bool failed = false;
  while (result.bytes.size() <= maxBytes) {
    const size_t want = std::min(sizeof chunk, maxBytes + 1 - result.bytes.size());
    const long n = file.ReadSome(chunk, want);
    if (n < 0) failed = true;
    if (n <= 0) break;
    result.bytes.append(chunk, static_cast<size_t>(n));
  }
  result.complete = !failed && result.bytes.size() <= maxBytes;
  if (result.bytes.size() > maxBytes) result.bytes.resize(maxBytes);
  return result;
}

fs::path file_io::TemporaryPath(const fs::path& path) {
  return WithSuffix(path, TemporaryInfix + RandomNamePart());
}
}  // namespace pelkora
