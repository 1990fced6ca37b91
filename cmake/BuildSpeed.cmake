# Build time. Most of a translation unit's time here goes into parsing the
# standard library, Qt and GoogleTest headers, so every target takes them
# precompiled: one header set a kind of target (plain, Qt, test, Qt test),
# compiled once and reused by every library and program of that kind. Only
# system headers are precompiled, so no project declaration or macro reaches
# a file that did not include it. The sanitizer build builds
# only what its tests run: no benchmarks, demos or screenshot programs.
option(PRECOMPILED_HEADERS "Share precompiled system headers between targets" ON)

# Program code carries line tables (-g1) in RelWithDebInfo builds: enough
# for stack traces and the sanitizers' reports, at a third less compile time
# than full debug information, which FULL_DEBUG_INFO gives back.
option(FULL_DEBUG_INFO "Full debug information (-g) in RelWithDebInfo builds" OFF)
if(NOT FULL_DEBUG_INFO)
  foreach(lang C CXX)
    string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_${lang}_FLAGS_RELWITHDEBINFO "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
  endforeach()
endif()

# Test code is compiled for testing: unoptimised, which takes it half the
# compile time of -O1 and under the sanitizers less than half, with line
# tables for stack traces but without the full debug information that costs
# more than the code itself. The code under test keeps its own level; the
# sanitizer build compiles it at -O1 with line tables, as the sanitizers are
# meant to be used.
set(suite_test_code_options -O0 -g1)
# A fuzz target builds the readers it drives from their sources: at -O1, as
# the sanitizers want them, with the library kind's precompiled headers.
set(suite_fuzz_code_options -O1 -g1)

# GCC 12 takes std::string's own copies in `s + "x"` and std::fill over a
# vector of computed size for accesses out of bounds, and std::regex's moved
# std::function for uninitialised; the standard headers hide that, but not
# once they are precompiled.
if(PRECOMPILED_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-array-bounds> $<$<COMPILE_LANGUAGE:CXX>:-Wno-stringop-overflow>
                      $<$<COMPILE_LANGUAGE:CXX>:-Wno-maybe-uninitialized>)
endif()
if(SANITIZE)
  add_compile_options(-O1 -g1)
endif()

set(suite_pch_std
  <algorithm> <array> <atomic> <cctype> <cerrno> <chrono> <climits> <cmath> <condition_variable>
  <cstdarg> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <ctime> <deque>
  <fstream> <functional> <iterator> <map> <memory> <mutex> <new> <optional> <set> <sstream>
  <stdexcept> <string> <string_view> <thread> <type_traits> <unordered_map> <utility> <vector>)
set(suite_pch_qt
  <QApplication> <QCoreApplication> <QFont> <QFontMetrics> <QGuiApplication> <QImage> <QPainter>
  <QPixmap> <QPointer> <QScreen> <QString> <QTimer> <QWidget>)
set(suite_pch_test <gtest/gtest.h>)

# The build system targets of DIR and every folder below it.
function(_suite_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _suite_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Whether TARGET links ITEM, itself or through what the project's libraries
# it links pass on to it.
function(_suite_links target item out)
  get_target_property(libs ${target} LINK_LIBRARIES)
  _suite_passes_on("${libs}" ${item} found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()
function(_suite_passes_on libs item out)
  set(found OFF)
  foreach(lib ${libs})
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
    if(lib STREQUAL item)
      set(found ON)
    elseif(TARGET ${lib})
      get_target_property(imported ${lib} IMPORTED)
      if(NOT imported)
        get_target_property(passed ${lib} INTERFACE_LINK_LIBRARIES)
        if(passed)
          _suite_passes_on("${passed}" ${item} found)
        endif()
      endif()
    endif()
    if(found)
      break()
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The target that holds the precompiled headers of one kind, made on first use.
function(_suite_pch_host kind qt test out)
  set(host suite_pch_${kind})
  if(NOT TARGET ${host})
    set(source ${PROJECT_BINARY_DIR}/pch/${kind}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Holds the precompiled headers of its kind.\n")
    add_library(${host} OBJECT ${source})
    set(headers ${suite_pch_std})
    if(qt)
      list(APPEND headers ${suite_pch_qt})
      target_link_libraries(${host} PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets)
    endif()
    if(test)
      list(APPEND headers ${suite_pch_test})
      target_link_libraries(${host} PRIVATE GTest::gtest)
    endif()
    if(test)
      target_compile_options(${host} PRIVATE ${suite_test_code_options})
    endif()
    target_precompile_headers(${host} PRIVATE ${headers})
  endif()
  set(${out} ${host} PARENT_SCOPE)
endfunction()

function(suite_speed_up)
  _suite_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|STATIC_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
       OR target MATCHES "^suite_pch_")
      continue()
    endif()
    if(target MATCHES "_bench$" OR (SANITIZE AND target MATCHES "(_demo|_screenshot)$"))
      set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
    _suite_links(${target} GTest::gtest test)
    if(test)
      target_compile_options(${target} PRIVATE ${suite_test_code_options})
    elseif(target MATCHES "^fuzz_")
      target_compile_options(${target} PRIVATE ${suite_fuzz_code_options})
    endif()
    if(NOT PRECOMPILED_HEADERS)
      continue()
    endif()
    get_target_property(existing ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(existing OR reused)
      continue()
    endif()
    _suite_links(${target} Qt6::Gui qt)
    if(NOT qt)
      _suite_links(${target} Qt6::Widgets qt)
    endif()
    # A program's own code is compiled as a library's is (a position-
    # independent executable links it alike), so that both take one set of
    # precompiled headers.
    if(type STREQUAL "EXECUTABLE")
      set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${target} PRIVATE -fPIC)
    endif()
    set(kind std)
    if(qt)
      set(kind qt)
    endif()
    if(test)
      string(APPEND kind _test)
    endif()
    _suite_pch_host(${kind} "${qt}" "${test}" host)
    set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${host})
    # A file that checks a header compiles on its own sees nothing else.
    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
      if(source MATCHES "/header_checks/")
        set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endforeach()
endfunction()
