# One helper per kind of target, so every subsystem folder builds the same way.
# Sources are globbed per folder: adding a file to a subsystem needs no CMake edit.

# morlixa_library(<name> DIRS <folders...> [DEPS <targets...>])
# A static library of every .cpp in <folders>; "src" is the include root.
function(morlixa_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB dir_sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND sources ${dir_sources})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# morlixa_tests(<name> DIR <folder> [DEPS <targets...>])
# One GoogleTest program of every *_test.cpp in <folder>, registered with CTest test by test.
function(morlixa_tests name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} morlixa_test_support GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    MORLIXA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    MORLIXA_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ALSOFT_DRIVERS=null")
endfunction()
