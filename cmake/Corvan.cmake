# Helpers shared by every folder.

# A program a test starts takes its one-instance lock in the runtime folder and reads its
# settings store: unless the test gives it folders of its own (testsupport/ProgramSandbox.h),
# both are places that never exist, so it never meets another test's instance or the user's.
set(CORVAN_TEST_NO_RUNTIME_DIR ${CMAKE_BINARY_DIR}/tests-have-no-runtime-folder)
set(CORVAN_TEST_NO_SETTINGS_STORE ${CMAKE_BINARY_DIR}/tests-have-no-settings-store/settings.reg)

# corvan_test_environment(VAR): the environment every test runs in, GoogleTest program or plain
# command alike: offscreen, the build's driver modules, the runtime folder and store above and,
# in the race detector's build, its options and suppressions (Qt's libraries are not built with
# the race detector: reports from inside them are dropped).
function(corvan_test_environment var)
  set(environment "QT_QPA_PLATFORM=offscreen;CORVAN_MODULE_DIR=${CORVAN_MODULE_OUTPUT_DIR}")
  list(APPEND environment "XDG_RUNTIME_DIR=${CORVAN_TEST_NO_RUNTIME_DIR}"
    "CORVAN_SETTINGS_STORE=${CORVAN_TEST_NO_SETTINGS_STORE}")
  if(CORVAN_TSAN)
    list(APPEND environment "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1 suppressions=${PROJECT_SOURCE_DIR}/tools/tsan.supp")
  endif()
  set(${var} "${environment}" PARENT_SCOPE)
endfunction()

# Every program with the label `tsan` (built by the target tsan_tests); the list of their files is
# written to tsan-programs.txt in the build folder, for the run of each program as a whole.
# A program with a test that starts another process does not take the label: Qt starts the child
# with clone() sharing the parent's memory, outside the race detector's fork handling, and from
# then on the detector no longer sees that program's own locking (every later exchange over a
# virtual line shows as a race, though each side holds the line's mutex).
add_custom_target(tsan_tests)
function(corvan_write_tsan_programs)
  get_property(programs GLOBAL PROPERTY CORVAN_TSAN_PROGRAMS)
  list(JOIN programs "\n" text)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/tsan-programs.txt CONTENT "${text}\n")
endfunction()

# The tests' picture folders exist before any test runs, whatever order the test programs run in.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/screenshots/sheetimage)

# corvan_test(NAME SOURCES... LIBS ... [SERIAL]): a GoogleTest executable registered with CTest.
# SERIAL runs its tests alone: they time real waits against simulated devices on other threads,
# and a neighbour loading the other core (sanitizer builds on two cores) would skew them.
# With CORVAN_TESTS off the target still exists (folders may add to it) but is not built.
function(corvan_test name)
  cmake_parse_arguments(T "SERIAL" "" "SOURCES;LIBS;LABELS" ${ARGN})
  set(serial FALSE)
  if(T_SERIAL)
    set(serial TRUE)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  if(NOT CORVAN_TESTS)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  corvan_test_environment(environment)
  if("tsan" IN_LIST T_LABELS)
    # The race detector's build runs these programs once more as wholes (tools/test.sh).
    add_dependencies(tsan_tests ${name})
    set_property(GLOBAL APPEND PROPERTY CORVAN_TSAN_PROGRAMS "$<TARGET_FILE:${name}>")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES RUN_SERIAL ${serial})
  # gtest_discover_tests hands its PROPERTIES on as one flat list, so a list value keeps only its
  # first entry. The lists are set on the discovered tests by a file that ctest reads after the
  # discovery's own.
  set(properties_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${properties_file}
    "if(NOT \"\${${name}_TESTS}\" STREQUAL \"\")\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
    "    ENVIRONMENT [==[${environment}]==] LABELS [==[${T_LABELS}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_file})
endfunction()

# corvan_driver_module(NAME SOURCES... LIBS ...): a driver plug-in loaded by the factory.
function(corvan_driver_module name)
  cmake_parse_arguments(M "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${M_SOURCES})
  target_link_libraries(${name} PRIVATE ${M_LIBS})
  set_target_properties(${name} PROPERTIES
    PREFIX "lib"
    LIBRARY_OUTPUT_DIRECTORY ${CORVAN_MODULE_OUTPUT_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  install(TARGETS ${name} LIBRARY DESTINATION ${CORVAN_MODULE_INSTALL_DIR})
endfunction()

# corvan_add_areas(): adds every subfolder of the current folder that has a CMakeLists.txt, so a
# component brings its simulator, benchmark or fuzzer folder without touching a shared list.
macro(corvan_add_areas)
  file(GLOB _corvan_areas LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _corvan_areas)
  foreach(_corvan_area ${_corvan_areas})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_corvan_area}/CMakeLists.txt)
      add_subdirectory(${_corvan_area})
    endif()
  endforeach()
endmacro()

# A folder's commands header, which gives its program's command table what it names of the
# folder's commands: beside the folder's CMakeLists, named for the folder's library without the
# program's prefix (VetraReadQA: ReadQACommands.h); configuring stops when it is missing. Its path
# joins the global property `list`, which the program writes out with corvan_include_list.
function(corvan_commands_header library prefix list)
  string(REGEX REPLACE "^${prefix}" "" stem ${library})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${stem}Commands.h)
    message(FATAL_ERROR "${folder}: ${library} has no ${stem}Commands.h")
  endif()
  set_property(GLOBAL APPEND PROPERTY ${list} ${folder}/${stem}Commands.h)
endfunction()

# Writes generated/<path>, a header that includes each of the headers given (paths from the
# repository root), sorted; rewritten only when the list changes.
function(corvan_include_list path)
  set(headers ${ARGN})
  list(SORT headers)
  set(text "// Written by the build (corvan_include_list): one include for each folder's header.\n#pragma once\n\n")
  foreach(header ${headers})
    string(APPEND text "#include \"${header}\"\n")
  endforeach()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/${path} CONTENT "${text}" @ONLY)
endfunction()

# A program's folders in order: core/ first, then every other area with a CMakeLists.txt (sorted),
# app/ last, so the program finds every area's library.
function(corvan_program_areas)
  add_subdirectory(core)
  file(GLOB areas LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT areas)
  foreach(area ${areas})
    if(NOT area STREQUAL "core" AND NOT area STREQUAL "app" AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/CMakeLists.txt)
      add_subdirectory(${area})
    endif()
  endforeach()
  add_subdirectory(app)
endfunction()

# corvan_high_dpi_test(TARGET CASE): the test program's CASE once more on a 144-DPI screen
# (QT_FONT_DPI=144, set before its application exists), as the test "CASE/144dpi" (label `layout`).
function(corvan_high_dpi_test target case)
  if(NOT CORVAN_TESTS)
    return()
  endif()
  corvan_test_environment(environment)
  add_test(NAME ${case}/144dpi COMMAND ${target} --gtest_filter=${case})
  set_tests_properties(${case}/144dpi PROPERTIES ENVIRONMENT "${environment};QT_FONT_DPI=144" LABELS layout)
endfunction()
