// The values fixed when the program is configured (CMake's cache, see
// CMakeLists.txt), defined in build_config.cpp.
#pragma once

namespace pelkora {

// The event server's scheme and host, without a trailing slash.
extern const char EventBaseAddress[];
// The text that ends every window title.
extern const char SiteAddress[];
extern const char ProgramVersion[];  // e.g. "0.1.0"
// Where the installed data files (canyon.mp3, the icon) lie, relative to the
// program's directory: "." when they are installed beside the program.
extern const char InstalledDataFromProgram[];

}  // namespace pelkora
