# Cross-compiling the Windows libraries (Qt, libcurl) and what links against
# them with Debian's mingw-w64, the POSIX threads variant. The compiler's
# runtime is not linked statically: Qt's DLLs and the program share one C++
# runtime (libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll, and
# libssp-0.dll for the stack protector, from the compiler's packages). The
# C runtime is the system's msvcrt.dll.
#
# scripts/windows-deps copies this file into its cache and builds with that
# copy, so the path Qt's qt.toolchain.cmake records stays valid. The folder
# holding this file is a find root as well: with the copy in the cache,
#   cmake -DCMAKE_TOOLCHAIN_FILE=<cache>/mingw-w64.cmake \
#         -DCMAKE_PREFIX_PATH="<cache>/qt;<cache>/curl" ...
# finds Qt6 and CURL there and everything else in the mingw-w64 sysroot.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
list(APPEND CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${CMAKE_CURRENT_LIST_DIR}")
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
