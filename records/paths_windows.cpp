// Paths on Windows: names are UTF-16 through the wide API.
#include <windows.h>

#include "core/wide_text.h"
#include "records/paths.h"

namespace pelkora {

namespace fs = std::filesystem;

fs::path NativePath(const Text& gbkPath) { return fs::path(GbkToWide(gbkPath)); }

Text PathText(const fs::path& path) { return WideToGbk(path.native()); }

Text DirectoryText(const fs::path& directory) { return PathText(directory); }

fs::path ExecutableDirectory() {
  std::wstring name(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
  if (length == 0 || length >= name.size()) return fs::path();
  name.resize(length);
  return fs::path(name).parent_path();
}

}  // namespace pelkora
