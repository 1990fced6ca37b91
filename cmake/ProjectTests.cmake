# project_test(NAME SOURCES... LIBS ...): one GoogleTest program whose cases
# ctest lists one by one, run under the offscreen Qt platform.
function(project_test name)
  cmake_parse_arguments(PT "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${PT_SOURCES})
  target_link_libraries(${name} PRIVATE ${PT_LIBS} GTest::gtest GTest::gtest_main)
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
  if(FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${name} ${PF_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${PF_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay.cpp)
  endif()
  target_link_libraries(${name} PRIVATE ${PF_LIBS})
  if(PF_CORPUS AND EXISTS ${PF_CORPUS})
    add_test(NAME ${name}_replay COMMAND ${name} ${PF_CORPUS})
    set_tests_properties(${name}_replay PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
