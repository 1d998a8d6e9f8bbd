# Read by CPack for each generator of packaging/windows/cpack.cmake.
set(ENV{SOURCE_DATE_EPOCH} "${CPACK_PELKORA_SOURCE_DATE_EPOCH}")
if(CPACK_GENERATOR STREQUAL "ZIP")
  # A folder Pelkora\ to unpack anywhere and run from there.
  set(CPACK_PACKAGE_FILE_NAME "pelkora-${CPACK_PACKAGE_VERSION}-windows-x64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_PACKAGING_INSTALL_PREFIX /Pelkora)
elseif(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "pelkora-${CPACK_PACKAGE_VERSION}-windows-x64-setup")
endif()
