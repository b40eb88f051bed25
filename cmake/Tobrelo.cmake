# The source tree, also when another project (the fuzz targets) builds its libraries.
set(TOBRELO_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

# Adds every immediate sub-folder of DIR that has a CMakeLists.txt.
function(tobrelo_add_subdirectories dir)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# Warnings for our own targets.
function(tobrelo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# tobrelo_library(NAME SOURCES... [LIBS ...]): the library of one src/ folder,
# target "tobrelo_NAME", headers included as "NAME/Header.h".
function(tobrelo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(tobrelo_${name} STATIC ${ARG_SOURCES})
  target_include_directories(tobrelo_${name} PUBLIC ${TOBRELO_ROOT}/src)
  target_link_libraries(tobrelo_${name} PUBLIC ${ARG_LIBS})
  tobrelo_warnings(tobrelo_${name})
endfunction()

# tobrelo_test(NAME SOURCES... LIBS ... [LABELS ...] [FIXTURES ...]):
# one Qt Test executable registered with CTest, run headless.
function(tobrelo_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;FIXTURES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  tobrelo_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set(labels unit)
  if(ARG_LABELS)
    set(labels ${ARG_LABELS})
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TOBRELO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(ARG_FIXTURES)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${ARG_FIXTURES}")
  endif()
endfunction()
