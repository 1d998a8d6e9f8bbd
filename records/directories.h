// Where the program's files live. Portable use keeps everything beside the
// program; an installed program, whose directory the user may not write,
// keeps the record file in the user's data directory and finds its default
// sound among the installed data files.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "core/text.h"

namespace pelkora {

// The value of an environment variable, as a GBK text; nullopt when unset.
using EnvironmentLookup = std::function<std::optional<Text>(const char* name)>;
std::optional<Text> SystemEnvironment(const char* name);

// Whether the program can create files in `directory`: one is created there
// and removed again (saving the record file creates a temporary file beside
// it). False for a directory that does not exist.
bool DirectoryWritable(const Text& directory);

// The program's own folder in the user's data directory: on Windows the
// roaming application data folder (%APPDATA%) + "\Pelkora", elsewhere
// $XDG_DATA_HOME (when it is an absolute path) or else $HOME/.local/share,
// + "/pelkora". Empty when the environment names none.
Text UserDataDirectory(const EnvironmentLookup& environment);
// The names it is made of: the program's folder ("pelkora", "Pelkora" on
// Windows) and, on the free desktops, the data directory below $HOME.
extern const char UserDataFolder[];
extern const char UserDataHomeFromHome[];  // "/.local/share"

// The directory of the record file: the program's directory when it is
// writable, otherwise UserDataDirectory, created when missing (the program's
// directory when the environment names none). Without a trailing separator.
Text ChooseRecordDirectory(const Text& programDirectory,
                           const EnvironmentLookup& environment = SystemEnvironment);

// The directory that holds the default sound file "canyon.mp3": the
// program's directory when the file is there, else the installed data
// directory (InstalledDataFromProgram, relative to the program's directory)
// when it is there, else the program's directory.
Text ChooseSoundDirectory(const Text& programDirectory);

// Between directories.cpp and the platform's file (directories_posix.cpp,
// directories_windows.cpp).
namespace directories {

// The running process's id, which names a probe file.
unsigned long ProcessId();
// Creates an empty file at `path`, which must not exist yet: false when it
// cannot be created, and then a file that was there stays as it was.
bool CreateNewFile(const std::filesystem::path& path);
// Makes a data directory the user's own (on the free desktops: only the
// user may enter it).
void RestrictToOwner(const std::filesystem::path& directory);

}  // namespace directories

}  // namespace pelkora
