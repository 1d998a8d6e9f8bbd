# Install helpers.

# A stripped install (cmake --install --strip, or CPack with
# CPACK_STRIP_FILES) runs a bare `strip` on each binary, which keeps the
# compiler's .comment and .note sections; Debian's strip drops them too, and
# lintian points them out. Call after the install(TARGETS) of `target`, with
# its destination and component, to drop them the same way.
function(pelkora_strip_comments target destination component)
  if(NOT CMAKE_STRIP OR WIN32 OR APPLE)
    return()
  endif()
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT ${component})
endfunction()

# The Windows program's folder, `destination`: beside `target` the Qt plugins
# it loads (the platform and the Windows style, in platforms\ and styles\),
# Qt's Chinese texts (translations\), the licence, and the DLLs that the
# program and the plugins need. The DLLs are found when installing, by
# file(GET_RUNTIME_DEPENDENCIES) reading the import tables, in the folders of
# Qt, libcurl and the compiler's runtime; any other DLL is the system's. A
# stripped install (CPack, cmake --install --strip) strips them as it strips
# the program.
function(pelkora_install_windows_runtime target destination component)
  find_package(CURL REQUIRED)  # its imported target, here too
  find_file(PELKORA_QT_TRANSLATION qtbase_zh_CN.qm
    HINTS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS}" "${QT_HOST_PATH}/share/qt6/translations"
    NO_CMAKE_FIND_ROOT_PATH DOC "Qt's Chinese texts, the same on every platform")
  if(NOT PELKORA_QT_TRANSLATION)
    message(FATAL_ERROR "Qt's Chinese texts qtbase_zh_CN.qm are missing (Debian: "
                        "qt6-translations-l10n); PELKORA_QT_TRANSLATION may name the file")
  endif()
  install(FILES ${PELKORA_QT_TRANSLATION} DESTINATION ${destination}/translations
          COMPONENT ${component})
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${destination} COMPONENT ${component})

  set(tool)
  if(NOT CMAKE_HOST_WIN32)
    # Cross-compiled: the import tables are read with the cross binutils.
    set(tool "
      set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
      set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
      set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND \"${CMAKE_OBJDUMP}\")")
  endif()
  install(CODE "${tool}
    set(PELKORA_PROGRAM \"$<TARGET_FILE:${target}>\")
    set(PELKORA_PLUGINS \"$<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>;platforms;$<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>;styles\")
    set(PELKORA_DLL_DIRECTORIES \"$<TARGET_FILE_DIR:Qt6::Core>;$<TARGET_FILE_DIR:CURL::libcurl>;${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES}\")
    set(PELKORA_DESTINATION \"${destination}\")
    set(PELKORA_LINKS \"${CMAKE_CURRENT_BINARY_DIR}/dll-names\")
    set(PELKORA_STRIP \"${CMAKE_STRIP}\")
    include(\"${CMAKE_CURRENT_FUNCTION_LIST_DIR}/PelkoraWindowsRuntime.cmake\")"
    COMPONENT ${component})
endfunction()
