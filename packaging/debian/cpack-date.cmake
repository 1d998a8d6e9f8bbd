# Read by CPack for each generator: the file times in the packages
# (CPACK_PELKORA_SOURCE_DATE_EPOCH, see CMakeLists.txt).
set(ENV{SOURCE_DATE_EPOCH} "${CPACK_PELKORA_SOURCE_DATE_EPOCH}")
