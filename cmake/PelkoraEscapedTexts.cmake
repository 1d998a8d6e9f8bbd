# The GBK literals of core/texts.cpp for a compiler that writes UTF-8 literals
# only (Clang): `target` is compiled with a copy of `source` in which every
# character outside ASCII in a string literal is written as \x escapes of its
# GB18030 bytes (cmake/gbk_literals.py). The build then checks that the copy
# gives every text the same bytes as GCC gives the original with
# -fexec-charset: pelkora_texts_dump lists the texts as built here, the same
# program built by GCC in a small project of its own (cmake/texts_reference)
# lists them as GCC builds them, and the two listings must be equal.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(PELKORA_GCC_CXX NAMES g++ REQUIRED)
include(ExternalProject)

function(pelkora_escaped_texts target source)
  set(tool ${PROJECT_SOURCE_DIR}/cmake/gbk_literals.py)
  get_filename_component(original ${source} ABSOLUTE)
  set(escaped ${CMAKE_CURRENT_BINARY_DIR}/texts_escaped.cpp)
  set(dump ${CMAKE_CURRENT_BINARY_DIR}/texts_dump.cpp)
  add_custom_command(OUTPUT ${escaped}
    COMMAND Python3::Interpreter ${tool} escape ${original} ${escaped}
    DEPENDS ${original} ${tool}
    COMMENT "Writing the GBK texts of ${source} as escapes" VERBATIM)
  add_custom_command(OUTPUT ${dump}
    COMMAND Python3::Interpreter ${tool} dump ${original} ${dump}
    DEPENDS ${original} ${tool} VERBATIM)
  # Compiled here, where the copy is made, and linked into `target`.
  add_library(pelkora_texts OBJECT ${escaped})
  target_include_directories(pelkora_texts PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(pelkora_texts PRIVATE pelkora_gbk_texts)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:pelkora_texts>)

  add_executable(pelkora_texts_dump ${dump})
  target_link_libraries(pelkora_texts_dump PRIVATE ${target} pelkora_options)

  set(reference_dir ${CMAKE_CURRENT_BINARY_DIR}/texts_reference)
  set(reference ${reference_dir}/pelkora_texts_dump${CMAKE_EXECUTABLE_SUFFIX})
  add_custom_target(pelkora_texts_dump_source DEPENDS ${dump})
  ExternalProject_Add(pelkora_texts_reference
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/texts_reference
    BINARY_DIR ${reference_dir}
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${PELKORA_GCC_CXX} -DCMAKE_BUILD_TYPE=Release
               -DPELKORA_SOURCE_DIR=${PROJECT_SOURCE_DIR} -DPELKORA_TEXTS=${original}
               -DPELKORA_TEXTS_DUMP=${dump}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${reference}
    DEPENDS pelkora_texts_dump_source)

  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/texts_check.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${reference} texts_gcc.txt
    COMMAND pelkora_texts_dump texts_built.txt
    COMMAND Python3::Interpreter ${tool} compare texts_gcc.txt texts_built.txt
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${reference} pelkora_texts_dump ${tool}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    COMMENT "Checking the escaped GBK texts against GCC's" VERBATIM)
  add_custom_target(pelkora_texts_check ALL DEPENDS ${stamp})
endfunction()
