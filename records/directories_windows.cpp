// Where the files live on Windows: the roaming application data folder.
#include <process.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "records/directories.h"
#include "records/paths.h"

namespace pelkora {

namespace fs = std::filesystem;

const char UserDataFolder[] = "Pelkora";

std::optional<Text> SystemEnvironment(const char* name) {
  const std::wstring wideName(name, name + std::char_traits<char>::length(name));
  const wchar_t* value = _wgetenv(wideName.c_str());
  if (value == nullptr) return std::nullopt;
  return PathText(fs::path(value));
}

Text UserDataDirectory(const EnvironmentLookup& environment) {
  const std::optional<Text> appData = environment("APPDATA");
  if (!appData || appData->empty()) return Text();
  return JoinTexts(*appData, PathSeparator, UserDataFolder);
}

namespace directories {

unsigned long ProcessId() { return static_cast<unsigned long>(_getpid()); }

// CREATE_NEW fails on a name that is taken, whatever is there. (The C
// runtime the program links, msvcrt.dll, knows no "x" in fopen's modes.)
bool CreateNewFile(const fs::path& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  return file != INVALID_HANDLE_VALUE && CloseHandle(file);
}

void RestrictToOwner(const fs::path&) {}  // the folder is the user's already

}  // namespace directories
}  // namespace pelkora
