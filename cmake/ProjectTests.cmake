# Every test runs through this: a home, XDG folders and locale of its own,
# none of the caller's desktop, display or print settings.
set(test_env_launcher ${PROJECT_SOURCE_DIR}/tools/test_env.sh)

# glibc's heap checks: glibc.malloc.check=3 with its debugging allocator
# preloaded, for the plain build's tests that ask for them.
find_file(GLIBC_MALLOC_DEBUG libc_malloc_debug.so.0 PATHS /lib /usr/lib PATH_SUFFIXES ${CMAKE_LIBRARY_ARCHITECTURE})
set(heap_check_launcher ${test_env_launcher} env GLIBC_TUNABLES=glibc.malloc.check=3)
if(GLIBC_MALLOC_DEBUG)
  list(APPEND heap_check_launcher LD_PRELOAD=${GLIBC_MALLOC_DEBUG})
endif()

# project_test(NAME SOURCES... LIBS ... [HEAP_CHECKS]): one GoogleTest program
# whose cases ctest lists one by one, run under the offscreen Qt platform;
# HEAP_CHECKS runs it with glibc's heap checks outside the sanitizer build.
function(project_test name)
  cmake_parse_arguments(PT "HEAP_CHECKS" "" "SOURCES;LIBS" ${ARGN})
  if(NOT BUILD_TESTING)
    add_executable(${name} EXCLUDE_FROM_ALL ${PT_SOURCES})
    target_link_libraries(${name} PRIVATE ${PT_LIBS})
    return()
  endif()
  add_executable(${name} ${PT_SOURCES})
  target_link_libraries(${name} PRIVATE ${PT_LIBS} GTest::gtest GTest::gtest_main)
  # gtest_discover_tests starts the program through this, for listing and running.
  if(PT_HEAP_CHECKS AND NOT SANITIZE)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${heap_check_launcher})
  else()
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${test_env_launcher})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# project_fuzz(NAME SOURCES... LIBS ...): a fuzz target defining
# LLVMFuzzerTestOneInput. Built with libFuzzer when FUZZ=ON under clang;
# otherwise with a replay driver that feeds it every file named on the command
# line (and a smoke test that replays the target's corpus folder, if any).
option(FUZZ "Build fuzz targets with libFuzzer (clang only)" OFF)
# Under FUZZ every library is built with coverage instrumentation and the
# sanitizers, so that libFuzzer sees the paths of the code each target drives,
# not only its harness.
if(FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
function(project_fuzz name)
  cmake_parse_arguments(PF "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT BUILD_TESTING)
    add_executable(${name} EXCLUDE_FROM_ALL ${PF_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay.cpp)
    target_link_libraries(${name} PRIVATE ${PF_LIBS})
    return()
  endif()
  if(FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Compiled as every other file is (fuzzer-no-link instruments the same
    # way), so that the shared precompiled headers fit; only the link adds
    # libFuzzer's driver.
    add_executable(${name} ${PF_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${PF_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay.cpp)
  endif()
  target_link_libraries(${name} PRIVATE ${PF_LIBS})
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${test_env_launcher})
  if(PF_CORPUS AND EXISTS ${PF_CORPUS})
    add_test(NAME ${name}_replay COMMAND ${name} ${PF_CORPUS})
    set_tests_properties(${name}_replay PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()

# project_display_test(NAME COMMAND program-or-script.sh [args...]): a test on
# the real X platform, each in an Xvfb display of its own (tools/display/run.sh),
# labelled "display", with glibc's heap checks on. A script drives its program
# through tools/display/lib.sh. Plain builds only: the sanitizers do not see
# into Qt and the X server, and the heap checks need glibc's own allocator.
# Skipped when Xvfb or xdotool is missing. Each wait in a test has its own
# limit; the test's time limit only ends one that hangs, on however busy a
# machine. Display tests run side by side, each on its own server and home.
option(DISPLAY_TESTS "Register the tests on a real X display (Xvfb)" ON)
function(project_display_test name)
  cmake_parse_arguments(PD "" "" "COMMAND" ${ARGN})
  if(NOT BUILD_TESTING OR NOT DISPLAY_TESTS OR SANITIZE)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${test_env_launcher} ${PROJECT_SOURCE_DIR}/tools/display/run.sh ${PD_COMMAND})
  set_tests_properties(${name} PROPERTIES
    LABELS display
    TIMEOUT 600
    SKIP_RETURN_CODE 77
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;GLIBC_TUNABLES=glibc.malloc.check=3;DISPLAY_DELETE_WINDOW=$<$<TARGET_EXISTS:display_delete_window>:$<TARGET_FILE:display_delete_window>>;DISPLAY_PRINT_SERVICE=$<TARGET_FILE:display_print_service>")
endfunction()

# project_qt_translation_test(PROGRAM LANGUAGE): the program, started
# offscreen, has Qt's translation into LANGUAGE loaded ("none": no
# translation, Qt's own English).
function(project_qt_translation_test program language)
  if(BUILD_TESTING)
    add_test(NAME ${program}_qt_translation
      COMMAND ${test_env_launcher} ${PROJECT_SOURCE_DIR}/platform/win32/tests/core/qt_translation.sh
              $<TARGET_FILE:${program}> ${language})
  endif()
endfunction()

# project_command_line_test(PROGRAM VERSION PAGE): --help and --version print
# their texts (--help as the manual page PAGE says, --version as VERSION) and
# end, with no window and no file made.
function(project_command_line_test program version page)
  if(BUILD_TESTING)
    add_test(NAME ${program}_command_line
      COMMAND ${test_env_launcher} ${PROJECT_SOURCE_DIR}/platform/win32/tests/core/command_line.sh
              $<TARGET_FILE:${program}> "${version}" ${page})
  endif()
endfunction()
