# Run when installing the Windows program (pelkora_install_windows_runtime):
# installs the plugins of PELKORA_PLUGINS (file, folder, file, folder, ...)
# and the DLLs that PELKORA_PROGRAM and they need, found in
# PELKORA_DLL_DIRECTORIES, into PELKORA_DESTINATION; prints which DLLs it
# took and which it left to Windows.
cmake_policy(VERSION 3.25)  # install scripts run with no policies set
set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${PELKORA_DESTINATION}")

# file(GET_RUNTIME_DEPENDENCIES) looks a DLL up by its name in lower case,
# which finds Qt6Core.dll on Windows but not on a case-sensitive file
# system: there it looks in a folder of links named in lower case.
set(directories ${PELKORA_DLL_DIRECTORIES})
if(NOT CMAKE_HOST_WIN32)
  file(REMOVE_RECURSE "${PELKORA_LINKS}")
  file(MAKE_DIRECTORY "${PELKORA_LINKS}")
  foreach(directory IN LISTS PELKORA_DLL_DIRECTORIES)
    file(GLOB dlls "${directory}/*.dll")
    foreach(dll IN LISTS dlls)
      get_filename_component(name "${dll}" NAME)
      string(TOLOWER "${name}" name)
      if(NOT EXISTS "${PELKORA_LINKS}/${name}")  # the first folder's
        file(CREATE_LINK "${dll}" "${PELKORA_LINKS}/${name}" SYMBOLIC)
        set("original_${name}" "${dll}")
      endif()
    endforeach()
  endforeach()
  set(directories "${PELKORA_LINKS}")
endif()

set(plugins)
set(installed)
while(PELKORA_PLUGINS)
  list(POP_FRONT PELKORA_PLUGINS plugin plugin_folder)
  file(INSTALL "${plugin}" DESTINATION "${folder}/${plugin_folder}")
  get_filename_component(name "${plugin}" NAME)
  list(APPEND plugins "${plugin}")
  list(APPEND installed "${folder}/${plugin_folder}/${name}")
endwhile()

file(GET_RUNTIME_DEPENDENCIES
  EXECUTABLES "${PELKORA_PROGRAM}"
  MODULES ${plugins}
  DIRECTORIES ${directories}
  PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
  RESOLVED_DEPENDENCIES_VAR dlls
  UNRESOLVED_DEPENDENCIES_VAR system_dlls)
foreach(dll IN LISTS dlls)
  get_filename_component(name "${dll}" NAME)
  get_filename_component(directory "${dll}" DIRECTORY)
  if(NOT directory IN_LIST directories)  # on Windows, found in the system's folders
    list(APPEND system_dlls "${name}")
    continue()
  endif()
  if(DEFINED "original_${name}")
    set(dll "${original_${name}}")
  endif()
  message(STATUS "DLL taken from ${dll}")
  file(INSTALL "${dll}" DESTINATION "${folder}")
  get_filename_component(name "${dll}" NAME)
  list(APPEND installed "${folder}/${name}")
endforeach()
list(JOIN system_dlls " " system_dlls)
message(STATUS "DLLs left to Windows: ${system_dlls}")

if(CMAKE_INSTALL_DO_STRIP AND PELKORA_STRIP)
  foreach(binary IN LISTS installed)
    execute_process(COMMAND "${PELKORA_STRIP}" --strip-unneeded "${binary}" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()
