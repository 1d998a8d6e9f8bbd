# The GBK literals of core/texts.cpp for a compiler that writes UTF-8 literals
# only (Clang): a copy of the file in which every character outside ASCII in
# a string literal is written as \x escapes of its GB18030 bytes
# (cmake/gbk_literals.py).
#
# pelkora_escaped_texts(TARGET SOURCE): TARGET is built with the escaped copy
#   of SOURCE in its place (the Clang builds).
# pelkora_escaped_texts_test(NAME SOURCE): the test NAME, for a GCC build with
#   the tests: the escaped copy, compiled without the GBK literal flag under
#   the namespace pelkora_escaped, gives every text the bytes GCC gives the
#   original with it.

include_guard(GLOBAL)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(PELKORA_GBK_LITERALS ${CMAKE_CURRENT_LIST_DIR}/gbk_literals.py)

# Writes `command`'s output of `source` (escape or check) into `output`.
function(pelkora_gbk_literals command source output)
  get_filename_component(original ${source} ABSOLUTE)
  add_custom_command(OUTPUT ${output}
    COMMAND Python3::Interpreter ${PELKORA_GBK_LITERALS} ${command} ${original} ${output}
    DEPENDS ${original} ${PELKORA_GBK_LITERALS}
    COMMENT "gbk_literals.py ${command} ${source}" VERBATIM)
endfunction()

# An object library of the escaped copy, made in the directory that makes
# the copy (a generated file is a rule of its own directory).
function(pelkora_escaped_texts_object name source)
  set(escaped ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  pelkora_gbk_literals(escape ${source} ${escaped})
  add_library(${name} OBJECT ${escaped})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  # No GBK literal flag: the escapes alone make the bytes.
  target_link_libraries(${name} PRIVATE pelkora_options)
endfunction()

function(pelkora_escaped_texts target source)
  pelkora_escaped_texts_object(pelkora_texts_escaped ${source})
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:pelkora_texts_escaped>)
endfunction()

function(pelkora_escaped_texts_test name source)
  pelkora_escaped_texts_object(${name}_escaped ${source})
  target_compile_definitions(${name}_escaped PRIVATE pelkora=pelkora_escaped)
  set(check ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  pelkora_gbk_literals(check ${source} ${check})
  add_executable(${name} ${check} $<TARGET_OBJECTS:${name}_escaped>)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE pelkora_core pelkora_options)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS core)
endfunction()
