# One library per folder: every .cpp in the folder is part of it, except tests (*_test.cpp),
# fuzz targets (*_fuzz.cpp) and test-only support (*_fake.cpp, testing_*.cpp), which go to the
# folder's test executable. Listing by glob keeps folders from fighting over CMake edits.
function(kalmir_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(sources "")
    foreach(src ${ARG_SOURCES})
      if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${src})
        list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/${src})
      endif()
    endforeach()
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  list(FILTER sources EXCLUDE REGEX "(_test|_fuzz|_fake|_bench)\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "/testing_[^/]*\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "/${ex}$")
  endforeach()
  if(NOT sources)
    # A folder whose code has not landed yet still gives a target to link against.
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# The folder's GoogleTest executable, run by ctest. Test-only support files of the folder
# (*_fake.cpp, testing_*.cpp) are compiled into it.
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
  add_executable(${name} ${tests})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES ENVIRONMENT "KALMIR_BUILD_DIR=${PROJECT_BINARY_DIR}"
                       DISCOVERY_TIMEOUT 30)
endfunction()

# A libFuzzer target, built only with KALMIR_FUZZ and a compiler that has -fsanitize=fuzzer.
function(kalmir_fuzzer name source)
  if(NOT KALMIR_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()
