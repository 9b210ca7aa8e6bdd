# The tree's libraries, tests and fuzz targets, linked as the table of floors (layers.txt) says.
#
# layers.txt names, for every folder, its library and the folders it may include; the
# library links exactly the libraries of those folders, and a folder's test and fuzz programs
# link the folder's library and those of its test arrows too. Other executables name their
# links themselves, and kalmir_check_links refuses any link between the tree's own libraries
# that the table does not allow, so a link cannot grow behind the table's back.

# --- The table ------------------------------------------------------------------------------

file(STRINGS ${PROJECT_SOURCE_DIR}/layers.txt _kalmir_layer_lines)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/layers.txt)
set(KALMIR_LAYER_FOLDERS "")
set(_kalmir_entries "")
set(_kalmir_entry "")
foreach(_line IN LISTS _kalmir_layer_lines)
  string(REGEX REPLACE "#.*$" "" _line "${_line}")
  if(_line MATCHES "^[ \t]+[^ \t]")
    string(STRIP "${_line}" _line)
    string(APPEND _kalmir_entry " ${_line}")
    continue()
  endif()
  string(STRIP "${_line}" _line)
  if(_line STREQUAL "")
    continue()
  endif()
  if(NOT _kalmir_entry STREQUAL "")
    list(APPEND _kalmir_entries "${_kalmir_entry}")
  endif()
  set(_kalmir_entry "${_line}")
endforeach()
if(NOT _kalmir_entry STREQUAL "")
  list(APPEND _kalmir_entries "${_kalmir_entry}")
endif()
foreach(_entry IN LISTS _kalmir_entries)
  if(_entry MATCHES "^(floors|apart):")
    continue()
  endif()
  if(NOT _entry MATCHES "^([^ \t]+)[ \t]+([^ \t]+)[ \t]*:([^|]*)[|]?(.*)$")
    message(FATAL_ERROR "layers.txt: not \"folder library : folders | test folders\": ${_entry}")
  endif()
  set(_folder ${CMAKE_MATCH_1})
  set(KALMIR_LAYER_LIB_${_folder} ${CMAKE_MATCH_2})
  separate_arguments(KALMIR_LAYER_DEPS_${_folder} UNIX_COMMAND "${CMAKE_MATCH_3}")
  separate_arguments(KALMIR_LAYER_TEST_DEPS_${_folder} UNIX_COMMAND "${CMAKE_MATCH_4}")
  list(APPEND KALMIR_LAYER_FOLDERS ${_folder})
endforeach()

# The folder of the table that holds dir (the longest that does), or "" when none does.
function(kalmir_layer_folder out dir)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  set(best "")
  string(LENGTH "" bestLength)
  foreach(folder IN LISTS KALMIR_LAYER_FOLDERS)
    string(LENGTH "${folder}" length)
    if((rel STREQUAL folder OR rel MATCHES "^${folder}/") AND length GREATER bestLength)
      set(best ${folder})
      set(bestLength ${length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# The libraries of the given folders; folders without a library ("-") give none.
function(kalmir_layer_libraries out)
  set(libraries "")
  foreach(folder IN LISTS ARGN)
    if(NOT DEFINED KALMIR_LAYER_LIB_${folder})
      message(FATAL_ERROR "layers.txt: an arrow to ${folder}, which the table does not list")
    endif()
    if(NOT KALMIR_LAYER_LIB_${folder} STREQUAL "-")
      list(APPEND libraries ${KALMIR_LAYER_LIB_${folder}})
    endif()
  endforeach()
  set(${out} ${libraries} PARENT_SCOPE)
endfunction()

# What a test or fuzz program of the calling folder links: the folder's library and those of
# its arrows and test arrows.
function(kalmir_layer_test_libraries out)
  kalmir_layer_folder(folder ${CMAKE_CURRENT_SOURCE_DIR})
  kalmir_layer_libraries(libraries ${folder} ${KALMIR_LAYER_DEPS_${folder}}
                         ${KALMIR_LAYER_TEST_DEPS_${folder}})
  set(${out} ${libraries} PARENT_SCOPE)
endfunction()

# --- Targets --------------------------------------------------------------------------------

# kalmir_library(name [EXTERNAL libraries...]): the folder's library. Every .cpp in the folder
# is part of it, except tests (*_test.cpp), fuzz targets (*_fuzz.cpp), benchmarks and
# test-only support (*_fake.cpp, testing_*.cpp), which go to the folder's test executable, and
# main.cpp. Listing by glob keeps folders from fighting over CMake edits. name must be the
# library layers.txt gives the folder; it links the libraries of the folder's arrows, and the
# EXTERNAL ones (from outside the tree) besides.
function(kalmir_library name)
  cmake_parse_arguments(ARG "" "" "EXTERNAL" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kalmir_library(${name}): ${ARG_UNPARSED_ARGUMENTS}: the tree's own "
                        "libraries come from layers.txt, others are EXTERNAL")
  endif()
  kalmir_layer_folder(folder ${CMAKE_CURRENT_SOURCE_DIR})
  file(RELATIVE_PATH here ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT folder STREQUAL here OR NOT KALMIR_LAYER_LIB_${folder} STREQUAL name)
    message(FATAL_ERROR "layers.txt gives ${here} no library ${name}: add the folder and its "
                        "arrows to the table")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "(_test|_fuzz|_fake|_bench)\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "/testing_[^/]*\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources)
    # A folder of headers only still gives a target to link against.
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  kalmir_layer_libraries(deps ${KALMIR_LAYER_DEPS_${folder}})
  target_link_libraries(${name} PUBLIC ${deps} ${ARG_EXTERNAL})
endfunction()

# The folder's GoogleTest executable, run by ctest. Test-only support files of the folder
# (*_fake.cpp, testing_*.cpp) are compiled into it. DEPS may name libraries that the table
# already gives it; kalmir_check_links refuses any other.
function(kalmir_tests name)
  if(NOT KALMIR_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*_fake.cpp ${CMAKE_CURRENT_SOURCE_DIR}/testing_*.cpp)
  if(NOT tests)
    return()
  endif()
  kalmir_layer_test_libraries(deps)
  add_executable(${name} ${tests})
  target_link_libraries(${name} PRIVATE ${deps} ${ARG_DEPS} GTest::gtest GTest::gtest_main
                                        GTest::gmock)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES ENVIRONMENT "KALMIR_BUILD_DIR=${PROJECT_BINARY_DIR}"
                       DISCOVERY_TIMEOUT 30)
endfunction()

# A libFuzzer target of the folder, built only with KALMIR_FUZZ and a compiler that has
# -fsanitize=fuzzer.
function(kalmir_fuzzer name source)
  if(NOT KALMIR_FUZZ)
    return()
  endif()
  if(ARGN)
    message(FATAL_ERROR "kalmir_fuzzer(${name}): ${ARGN}: its links come from layers.txt")
  endif()
  kalmir_layer_test_libraries(deps)
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${deps})
endfunction()

# --- The check ------------------------------------------------------------------------------

function(_kalmir_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _kalmir_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Refuses, at configure time, every link between the tree's own libraries that layers.txt does
# not allow: a library may link the libraries of its folder's arrows, a program of a folder
# those and the folder's own library and the libraries of its test arrows.
function(kalmir_check_links)
  set(ours "")
  foreach(folder IN LISTS KALMIR_LAYER_FOLDERS)
    if(NOT KALMIR_LAYER_LIB_${folder} STREQUAL "-")
      list(APPEND ours ${KALMIR_LAYER_LIB_${folder}})
    endif()
  endforeach()
  _kalmir_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    kalmir_layer_folder(folder ${dir})
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT links)
      set(links "")
    endif()
    if(folder STREQUAL "")
      set(allowed "")
    elseif(type STREQUAL "STATIC_LIBRARY")
      kalmir_layer_libraries(allowed ${KALMIR_LAYER_DEPS_${folder}})
    else()
      kalmir_layer_libraries(allowed ${folder} ${KALMIR_LAYER_DEPS_${folder}}
                             ${KALMIR_LAYER_TEST_DEPS_${folder}})
    endif()
    foreach(link IN LISTS links)
      if(link IN_LIST ours AND NOT link IN_LIST allowed)
        file(RELATIVE_PATH here ${PROJECT_SOURCE_DIR} ${dir})
        message(FATAL_ERROR "${target} (${here}) links ${link}, which layers.txt does not "
                            "allow for ${folder}")
      endif()
    endforeach()
  endforeach()
endfunction()
