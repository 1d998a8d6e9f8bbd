# Debian's build flags, for the build of the Debian packages (the preset
# "package" names this file as CMAKE_PROJECT_INCLUDE_BEFORE): the compiler
# and linker flags of dpkg-buildflags, as a package's debian/rules takes
# them, with the hardening the maintainer may add (hardening=+all: BIND_NOW
# as well). They are asked for anew at every configuration and replace
# CMAKE_CXX_FLAGS and the linker flags, so that Debian's own ways of
# changing them (DEB_BUILD_OPTIONS=noopt, DEB_CXXFLAGS_APPEND=... in the
# environment of the configuration) are the ways here. The build type's
# flags (CMAKE_CXX_FLAGS_RELEASE) are the preset's: NDEBUG only, the
# optimisation is Debian's.
#
# dpkg-buildflags maps the folder it runs in to "." in the debug information
# (-ffile-prefix-map): it runs in the source folder, and the build folder,
# wherever it is, is mapped to ./build-package, where the preset puts it.
# So two builds of the same sources in other folders give the same
# programs: the packages' programs are stripped, but what the debug
# information holds counts in their build IDs.

find_program(PELKORA_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT PELKORA_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "dpkg-buildflags (Debian's dpkg-dev) is missing: the Debian packages are "
                      "built with its flags (./scripts/package installs it)")
endif()
foreach(kind IN ITEMS CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${PELKORA_DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE pelkora_deb_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
message(STATUS "Debian's build flags: ${pelkora_deb_CPPFLAGS} ${pelkora_deb_CXXFLAGS}; "
               "linker: ${pelkora_deb_LDFLAGS}")
# (The last -ffile-prefix-map that matches a path is the one GCC uses.)
set(CMAKE_CXX_FLAGS
    "${pelkora_deb_CPPFLAGS} ${pelkora_deb_CXXFLAGS} -ffile-prefix-map=${CMAKE_BINARY_DIR}=./build-package"
    CACHE STRING "Debian's compiler flags (dpkg-buildflags)" FORCE)
foreach(kind IN ITEMS EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS "${pelkora_deb_LDFLAGS}"
      CACHE STRING "Debian's linker flags (dpkg-buildflags)" FORCE)
endforeach()
