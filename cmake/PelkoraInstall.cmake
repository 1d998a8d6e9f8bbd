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
