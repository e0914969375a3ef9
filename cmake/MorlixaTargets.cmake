# One helper per kind of target, so every subsystem folder builds the same way.
# Sources are globbed per folder: adding a file to a subsystem needs no CMake edit.

# Unity builds: the sources of a target compile in groups, each group one compiler run that reads the shared
# headers once. A unity file includes its sources by their path below an include folder of the target, never
# by an absolute path, so its text, and ccache's result for it, is the same in every checkout of the tree.
# Reading the headers is some 40% of a unit, so larger groups pay: 32 sources a group cost a cold build about
# a third less CPU time than 8, though an edited source recompiles its whole group.
set(MORLIXA_UNITY_BATCH_SIZE 32 CACHE STRING "Sources compiled together in one unit (1: each on its own)")
# Sources that include Xlib, directly or through one of these headers, share unity files only with each other:
# its macros (None, Status, Success...) and type names (Connection) must not reach other files.
set(MORLIXA_XLIB_INCLUDES "X11/|x11_native\\.h|private_x_server\\.h|x11_test_fixture\\.h|xdotool_client\\.h")

# morlixa_unity_batches(<units-var> <name> <include-root> <sources...>)
# Appends to <units-var> the unity files <name>_0.cpp, <name>_1.cpp... of up to MORLIXA_UNITY_BATCH_SIZE
# sources each, in order; a source left alone is appended as it is.
function(morlixa_unity_batches units_var name root)
  set(units ${${units_var}})
  set(sources ${ARGN})
  list(LENGTH sources count)
  if(count EQUAL 0)
    return()
  endif()
  math(EXPR last "(${count} - 1) / ${MORLIXA_UNITY_BATCH_SIZE}")
  foreach(batch RANGE ${last})
    math(EXPR first "${batch} * ${MORLIXA_UNITY_BATCH_SIZE}")
    list(SUBLIST sources ${first} ${MORLIXA_UNITY_BATCH_SIZE} members)
    list(LENGTH members size)
    if(size EQUAL 1)
      list(APPEND units ${members})
      continue()
    endif()
    set(content "")
    foreach(source IN LISTS members)
      cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${root} OUTPUT_VARIABLE relative)
      string(APPEND content "#include \"${relative}\"\n")
    endforeach()
    set(unit ${CMAKE_CURRENT_BINARY_DIR}/unity/${name}_${batch}.cpp)
    # Written only when it changes, so a reconfiguration rebuilds nothing.
    file(CONFIGURE OUTPUT ${unit} CONTENT "${content}" @ONLY)
    # GCC takes an included source for a header, which would warn of every class deriving from a file-local one.
    set_source_files_properties(${unit} PROPERTIES COMPILE_OPTIONS $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    list(APPEND units ${unit})
  endforeach()
  set(${units_var} ${units} PARENT_SCOPE)
endfunction()

# morlixa_unity_sources(<out-var> <target> <include-root> <sources...>)
# The units that compile <sources>. A source with the SKIP_UNITY_BUILD_INCLUSION property compiles on its own.
function(morlixa_unity_sources out target root)
  if(MORLIXA_UNITY_BATCH_SIZE LESS 2)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(units "")
  set(plain "")
  set(xlib "")
  foreach(source IN LISTS ARGN)
    get_source_file_property(alone ${source} SKIP_UNITY_BUILD_INCLUSION)
    if(alone)
      list(APPEND units ${source})
      continue()
    endif()
    file(STRINGS ${source} xlib_includes REGEX "^#include [<\"]([^\">]*/)?(${MORLIXA_XLIB_INCLUDES})")
    if(xlib_includes)
      list(APPEND xlib ${source})
    else()
      list(APPEND plain ${source})
    endif()
  endforeach()
  morlixa_unity_batches(units ${target} ${root} ${plain})
  morlixa_unity_batches(units ${target}_xlib ${root} ${xlib})
  set(${out} ${units} PARENT_SCOPE)
endfunction()

# morlixa_library(<name> DIRS <folders...> [DEPS <targets...>])
# A static library of every .cpp in <folders>; "src" is the include root.
function(morlixa_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB dir_sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND sources ${dir_sources})
  endforeach()
  morlixa_unity_sources(sources ${name} ${PROJECT_SOURCE_DIR}/src ${sources})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# morlixa_tests(<name> DIR <folder> [DEPS <targets...>])
# One GoogleTest program of every *_test.cpp in <folder>, registered with CTest suite by suite.
function(morlixa_tests name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  morlixa_unity_sources(sources ${name} ${PROJECT_SOURCE_DIR}/tests ${sources})
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} morlixa_test_support GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    MORLIXA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    MORLIXA_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  morlixa_discover_test_suites(${name})
endfunction()

# The environment of every test: OpenAL's null output. ASan builds keep Mesa's software driver loaded for the
# whole process: EGL unloads it when a display ends, and what the driver still holds would then show as leaks.
set(MORLIXA_TEST_ENVIRONMENT ALSOFT_DRIVERS=null)
if(MORLIXA_SANITIZE MATCHES address)
  find_file(MORLIXA_SOFTWARE_GL_DRIVER swrast_dri.so PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri NO_DEFAULT_PATH)
  if(MORLIXA_SOFTWARE_GL_DRIVER)
    list(APPEND MORLIXA_TEST_ENVIRONMENT LD_PRELOAD=${MORLIXA_SOFTWARE_GL_DRIVER} ASAN_OPTIONS=verify_asan_link_order=0)
  endif()
endif()

# morlixa_discover_test_suites(<program>)
# Registers each test suite of <program> with CTest, listed when the program links.
function(morlixa_discover_test_suites name)
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  # One command-line argument: "|" stands for the list's separator.
  string(REPLACE ";" "|" environment "${MORLIXA_TEST_ENVIRONMENT}")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D TEST_PROGRAM=$<TARGET_FILE:${name}> -D TEST_NAME_PREFIX=${name}
      -D CTEST_FILE=${ctest_file} -D WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR} "-DTEST_ENVIRONMENT=${environment}"
      -P ${PROJECT_SOURCE_DIR}/cmake/discover_test_suites.cmake
    BYPRODUCTS ${ctest_file}
    VERBATIM)
  # Before the first build there is no list yet: CTest then shows the program as not built.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS \"${ctest_file}\")\n  include(\"${ctest_file}\")\n"
    "else()\n  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
