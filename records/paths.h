// Paths as the platform names them, and the GBK texts that name them. What
// differs by platform lives in paths_posix.cpp and paths_windows.cpp.
#pragma once

#include <filesystem>

#include "core/text.h"

namespace pelkora {

// The platform's directory separator ("/" here, "\" on Windows).
extern const char PathSeparator[];

// The filesystem path of a GBK path text (the name on disk is UTF-8 on
// POSIX systems, UTF-16 on Windows).
std::filesystem::path NativePath(const Text& gbkPath);
// The GBK text of a filesystem path (for texts that name it).
Text PathText(const std::filesystem::path& path);

// The text of a directory the platform names by `directory`: its GBK text
// when the name is valid in the locale, otherwise its raw bytes, which
// NativePath maps back onto the same directory.
Text DirectoryText(const std::filesystem::path& directory);
// The directory of the running executable from the platform's own record of
// it, raw; empty where there is none.
std::filesystem::path ExecutableDirectory();

// Whether anything is at `path`: a file, a directory or something the
// program may not look at. Only a plain "not there" counts as absent, so a
// path that exists but cannot be read is reported when it is opened.
bool PathExists(const std::filesystem::path& path);

}  // namespace pelkora
