// Paths on POSIX systems: names are bytes, UTF-8 here.
#include <sys/stat.h>

#include <algorithm>

#include "core/text_encoding.h"
#include "records/paths.h"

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

}  // namespace pelkora
