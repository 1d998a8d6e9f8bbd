// Where the files live on the free desktops: the XDG data directory.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "records/directories.h"
#include "records/paths.h"

namespace pelkora {

namespace fs = std::filesystem;

const char UserDataFolder[] = "pelkora";
const char UserDataHomeFromHome[] = "/.local/share";

std::optional<Text> SystemEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return PathText(fs::path(value));
}

Text UserDataDirectory(const EnvironmentLookup& environment) {
  const std::optional<Text> dataHome = environment("XDG_DATA_HOME");
  if (dataHome && !dataHome->empty() && (*dataHome)[0] == '/') {
    return JoinTexts(*dataHome, PathSeparator, UserDataFolder);
  }
  const std::optional<Text> home = environment("HOME");
  if (!home || home->empty() || (*home)[0] != '/') return Text();
  return JoinTexts(*home, UserDataHomeFromHome, PathSeparator, UserDataFolder);
}

namespace directories {

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

bool CreateNewFile(const fs::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "wxbe");
  return file != nullptr && std::fclose(file) == 0;
}

void RestrictToOwner(const fs::path& directory) {
  // Only the user's own, as data directories are meant to be.
  std::error_code ec;
  fs::permissions(directory, fs::perms::owner_all, fs::perm_options::replace, ec);
}

}  // namespace directories
}  // namespace pelkora
