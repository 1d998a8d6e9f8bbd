# Compiler flags as targets, and the checks of the configured values.
#
# pelkora_options: warnings, and sanitizers or else hardening, for
#   every target of the project.
# pelkora_gbk_texts: the same, plus a GBK execution character set, for the
#   code that writes GBK literals of its own: the tests and the benchmarks,
#   and the GUI-free library, so that a literal text written there by mistake
#   (they all belong in core/texts.cpp) is still the program's GBK byte
#   string in every GCC or MSVC build. GB18030 encodes every GBK character
#   with GBK's own bytes (-fexec-charset=GBK itself breaks <chrono> with GCC's
#   iconv). Clang writes UTF-8 literals only: it builds the library (whose
#   texts come from the escaped copy of core/texts.cpp every compiler builds,
#   cmake/PelkoraEscapedTexts.cmake) but not the tests and the benchmarks.

add_library(pelkora_options INTERFACE)
add_library(pelkora_gbk_texts INTERFACE)
target_link_libraries(pelkora_gbk_texts INTERFACE pelkora_options)

if(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$")
  target_compile_options(pelkora_options INTERFACE -Wall -Wextra)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(pelkora_gbk_texts INTERFACE -finput-charset=UTF-8
                                                       -fexec-charset=GB18030)
  else()
    if(PELKORA_BUILD_TESTS OR PELKORA_BUILD_BENCH)
      message(FATAL_ERROR "The tests and the benchmarks write GBK literals, which "
                          "${CMAKE_CXX_COMPILER_ID} cannot: build them with GCC, or set "
                          "PELKORA_BUILD_TESTS=OFF and PELKORA_BUILD_BENCH=OFF")
    endif()
  endif()
  if(PELKORA_BUILD_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      message(FATAL_ERROR "The fuzz targets need Clang and its libFuzzer (see scripts/fuzz)")
    endif()
    # Every target is instrumented for libFuzzer's coverage; only the fuzz
    # targets link libFuzzer itself. Every sanitizer report ends the run.
    target_compile_options(pelkora_options INTERFACE -fsanitize=fuzzer-no-link
                                                     -fno-sanitize-recover=all)
  endif()
  if(PELKORA_SANITIZE)
    target_compile_options(pelkora_options INTERFACE -fsanitize=${PELKORA_SANITIZE}
                                                     -fno-omit-frame-pointer -g)
    target_link_options(pelkora_options INTERFACE -fsanitize=${PELKORA_SANITIZE})
  elseif(PELKORA_HARDENING AND NOT WIN32 AND NOT APPLE)
    # What Debian's hardening build flags give a package, in every build
    # type, so that the tests run the code as it ships: position-independent
    # executables, a read-only GOT bound at start (RELRO + BIND_NOW), stack
    # protection, and in the optimised build types (_FORTIFY_SOURCE needs
    # optimisation) the checked libc functions. Never with sanitizers, which
    # bring their own checks of the same functions.
    include(CheckPIESupported)
    check_pie_supported()
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    # -U first: a _FORTIFY_SOURCE level from CXXFLAGS is replaced, not redefined.
    target_compile_options(pelkora_options INTERFACE
      -fstack-protector-strong -fstack-clash-protection
      "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    target_link_options(pelkora_options INTERFACE LINKER:-z,relro LINKER:-z,now)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i[3-6]86)$")
      # Control-flow protection, which Debian's flags add on x86 as well.
      target_compile_options(pelkora_options INTERFACE -fcf-protection)
    endif()
  elseif(PELKORA_HARDENING AND WIN32)
    # The flags of cmake/PelkoraWindowsHardening.cmake, with which the
    # shipped libraries are built too: stack protector and _FORTIFY_SOURCE
    # (GCC's libssp), ASLR, high-entropy ASLR and DEP, in every build type.
    include(${CMAKE_CURRENT_LIST_DIR}/PelkoraWindowsHardening.cmake)
    target_compile_options(pelkora_options INTERFACE ${PELKORA_WINDOWS_HARDENING_COMPILE})
    target_link_options(pelkora_options INTERFACE ${PELKORA_WINDOWS_HARDENING_LINK})
  endif()
  if(MINGW)
    # The static libraries of scripts/windows-deps (zlib, GoogleTest) are
    # built with the stack protector: a build without the hardening flags
    # still links GCC's libssp for them (at the link the flag adds just that).
    target_link_options(pelkora_options INTERFACE -fstack-protector-strong)
  endif()
elseif(MSVC)
  target_compile_options(pelkora_options INTERFACE /W4 /utf-8 /permissive-)
  # MSVC writes literals in the execution character set given here; code page
  # 936 is GBK.
  target_compile_options(pelkora_gbk_texts INTERFACE /source-charset:utf-8
                                                     /execution-charset:.936)
  if(PELKORA_SANITIZE)
    message(FATAL_ERROR "PELKORA_SANITIZE is supported with GCC and Clang only")
  endif()
else()
  message(FATAL_ERROR
    "${CMAKE_CXX_COMPILER_ID} cannot be told to write GBK string literals; "
    "build with GCC, Clang or MSVC")
endif()
