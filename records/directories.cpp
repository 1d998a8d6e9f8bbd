#include "records/directories.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/texts.h"
#include "records/paths.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace pelkora {
namespace {

namespace fs = std::filesystem;

bool IsFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::atomic<unsigned> probeCounter{0};

}  // namespace

std::optional<Text> SystemEnvironment(const char* name) {
#ifdef _WIN32
  const std::wstring wideName(name, name + std::char_traits<char>::length(name));
  const wchar_t* value = _wgetenv(wideName.c_str());
  if (value == nullptr) return std::nullopt;
  return PathText(fs::path(value));
#else
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return PathText(fs::path(value));
#endif
}

bool DirectoryWritable(const Text& directory) {
  const fs::path dir = NativePath(directory);
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return false;
#ifdef _WIN32
  const fs::path probe = dir / (L".pelkora-probe-" + std::to_wstring(_getpid()) + L"-" +
                                std::to_wstring(probeCounter.fetch_add(1)));
  std::FILE* file = _wfopen(probe.c_str(), L"wxb");
#else
  const fs::path probe = dir / (".pelkora-probe-" + std::to_string(getpid()) + "-" +
                                std::to_string(probeCounter.fetch_add(1)));
  std::FILE* file = std::fopen(probe.c_str(), "wxbe");
#endif
  if (file == nullptr) return false;
  std::fclose(file);
  fs::remove(probe, ec);
  return true;
}

Text UserDataDirectory(const EnvironmentLookup& environment) {
#ifdef _WIN32
  const std::optional<Text> appData = environment("APPDATA");
  if (!appData || appData->empty()) return Text();
  return JoinTexts(*appData, PathSeparator, texts::UserDataFolder);
#else
  const std::optional<Text> dataHome = environment("XDG_DATA_HOME");
  if (dataHome && !dataHome->empty() && (*dataHome)[0] == '/') {
    return JoinTexts(*dataHome, PathSeparator, texts::UserDataFolder);
  }
  const std::optional<Text> home = environment("HOME");
  if (!home || home->empty() || (*home)[0] != '/') return Text();
  return JoinTexts(*home, texts::UserDataHomeFromHome, PathSeparator, texts::UserDataFolder);
#endif
}

Text ChooseRecordDirectory(const Text& programDirectory, const EnvironmentLookup& environment) {
  if (DirectoryWritable(programDirectory)) return programDirectory;
  Text userDirectory = UserDataDirectory(environment);
  if (userDirectory.empty()) return programDirectory;
  while (userDirectory.size() > 1 && userDirectory.back() == PathSeparator[0]) {
    userDirectory.pop_back();
  }
  std::error_code ec;
  const fs::path native = NativePath(userDirectory);
  fs::create_directories(native, ec);
#ifndef _WIN32
  // Only the user's own, as data directories are meant to be.
  if (!ec) fs::permissions(native, fs::perms::owner_all, fs::perm_options::replace, ec);
#endif
  // A directory that could not be made is still the place: a save then
  // fails and its status text names the path.
  return userDirectory;
}

Text ChooseSoundDirectory(const Text& programDirectory) {
  const fs::path program = NativePath(programDirectory);
  if (IsFile(program / NativePath(texts::DefaultSoundFile))) return programDirectory;
  const fs::path installed =
      (program / NativePath(InstalledDataFromProgram)).lexically_normal().make_preferred();
  if (IsFile(installed / NativePath(texts::DefaultSoundFile))) {
    Text text = PathText(installed);
    while (text.size() > 1 && text.back() == PathSeparator[0]) text.pop_back();
    return text;
  }
  return programDirectory;
}

}  // namespace pelkora
