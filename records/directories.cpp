#include "records/directories.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/build_config.h"
#include "core/texts.h"
#include "records/paths.h"

namespace pelkora {
namespace {

namespace fs = std::filesystem;

bool IsFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::atomic<unsigned> probeCounter{0};

}  // namespace

bool DirectoryWritable(const Text& directory) {
  const fs::path dir = NativePath(directory);
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return false;
  const fs::path probe = dir / (".pelkora-probe-" + std::to_string(directories::ProcessId()) + "-" +
                                std::to_string(probeCounter.fetch_add(1)));
  std::FILE* file = directories::CreateNewFile(probe);
  if (file == nullptr) return false;
  // NOLINTNEXTLINE(cert-err33-c): nothing was written to the probe, which goes next
  std::fclose(file);
  fs::remove(probe, ec);
  return true;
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
  if (!ec) directories::RestrictToOwner(native);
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
