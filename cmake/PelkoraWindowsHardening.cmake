# The hardening of every Windows binary built with mingw-w64: the program
# (cmake/PelkoraOptions.cmake) and the libraries it ships, Qt and libcurl
# (scripts/windows-deps builds them with these flags).
#   - the stack protector for every function with an array or a local whose
#     address is taken, and mingw-w64's checked copies of the string and
#     stdio functions (_FORTIFY_SOURCE, with optimisation only); both end in
#     GCC's libssp, libssp-0.dll, which the program ships beside itself;
#   - images that load at any address (ASLR), anywhere in the 64-bit address
#     space (high-entropy ASLR), with data that does not execute (DEP).
#     binutils makes them so by default; they are asked for all the same, so
#     that no other linker or default loses them unnoticed.
# scripts/windows-check reads every shipped PE file for these marks.
#   include(cmake/PelkoraWindowsHardening.cmake)
#       PELKORA_WINDOWS_HARDENING_COMPILE, PELKORA_WINDOWS_HARDENING_LINK:
#       the compiler's and the linker's flags, as lists
#   cmake -P cmake/PelkoraWindowsHardening.cmake
#       prints them for the shell, each list on a line, the flags apart
# (-U first: a _FORTIFY_SOURCE level from the flags already given is
# replaced, not redefined.)
set(PELKORA_WINDOWS_HARDENING_COMPILE -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
set(PELKORA_WINDOWS_HARDENING_LINK -fstack-protector-strong -Wl,--dynamicbase -Wl,--high-entropy-va
                                   -Wl,--nxcompat)

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  list(JOIN PELKORA_WINDOWS_HARDENING_COMPILE " " compile)
  list(JOIN PELKORA_WINDOWS_HARDENING_LINK " " link)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${compile}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${link}")
endif()
