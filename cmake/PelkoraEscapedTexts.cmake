# The GBK literals of core/texts.cpp, the same for every compiler: a copy of
# the file in which every character outside ASCII in a string literal is
# written as \x escapes of its GB18030 bytes (cmake/gbk_literals.py). No
# compiler converts an escape, so no execution character set is involved.
#
# pelkora_escaped_texts(TARGET SOURCE): TARGET is built with the escaped copy
#   of SOURCE in its place.

include_guard(GLOBAL)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(PELKORA_GBK_LITERALS ${CMAKE_CURRENT_LIST_DIR}/gbk_literals.py)

# An object library of the escaped copy, made in the directory that makes
# the copy (a generated file is a rule of its own directory).
function(pelkora_escaped_texts target source)
  get_filename_component(original ${source} ABSOLUTE)
  set(escaped ${CMAKE_CURRENT_BINARY_DIR}/pelkora_texts_escaped.cpp)
  add_custom_command(OUTPUT ${escaped}
    COMMAND Python3::Interpreter ${PELKORA_GBK_LITERALS} ${original} ${escaped}
    DEPENDS ${original} ${PELKORA_GBK_LITERALS}
    COMMENT "gbk_literals.py ${source}" VERBATIM)
  add_library(pelkora_texts_escaped OBJECT ${escaped})
  target_include_directories(pelkora_texts_escaped PRIVATE ${PROJECT_SOURCE_DIR})
  # No GBK literal flag: the escapes alone make the bytes.
  target_link_libraries(pelkora_texts_escaped PRIVATE pelkora_options)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:pelkora_texts_escaped>)
endfunction()
