# A test executable's sources are compiled in groups of this many, each group as one source that
# includes them: the engine and game headers a layer's tests share, and the templates and inline
# functions they instantiate, are then parsed and compiled once a group instead of once a file:
# a third of those tests' compile time. 1 compiles each file alone (to find a missing include).
# A file whose file-local names clash with another test file's is compiled alone: its layer
# lists its stem in ZK_TESTS_ALONE (see zk_glob_tests).
set(ZK_TEST_UNITY_BATCH 8 CACHE STRING "Test sources compiled together as one (1: each alone)")
if(ZK_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# Everything runs headless: SDL's offscreen video driver and no sound card.
# The leak checker does not follow __tls_get_addr: on this system's C library its record of the
# dynamic TLS of libraries loaded later (the GL driver, the media libraries) can hold a stale
# block, and its tracer then crashes while scanning it ("Tracer caught signal 11") instead of
# giving a verdict. Our own thread-locals are static TLS and are still scanned.
# The freed-memory quarantine is 16 MB, not 256: every large block the loaders and the buffers
# free would otherwise be held, then unmapped with a flush of every thread's address cache, a
# tenth of a whole-game test's time. A use after free within the last 16 MB freed still shows.
set(ZK_TEST_ENV
  "SDL_VIDEODRIVER=offscreen"
  "SDL_AUDIODRIVER=dummy"
  "ALSOFT_DRIVERS=null"
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0:quarantine_size_mb=16"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "ZK_TEST_BINARY_DIR=${PROJECT_BINARY_DIR}")

# Test and benchmark sources are not what the fuzzers explore: they skip the coverage
# instrumentation the libraries carry for them, a fifth of a test's compile time. Nor are they
# what the tests spend their time in: they are compiled unoptimised, which halves their compile
# time beside the libraries' -O1.
function(zk_test_code target)
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(options)
    list(REMOVE_ITEM options -fsanitize=fuzzer-no-link "${ZK_SANITIZE_OPTIMISE}")
    set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "${options}")
  endif()
endfunction()

# Lists an executable's suites for CTest (see zk_add_test).
set(ZK_SUITE_TESTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ZkSuiteTests.cmake)

# SDL's pkg-config flags define _REENTRANT in the targets that read them, and GCC takes a
# precompiled header only where the macros its headers test are defined alike: every target that
# shares one defines it (it changes nothing in this system's C library).
function(zk_pch_defines target)
  target_compile_definitions(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:_REENTRANT>)
endfunction()

# Every test parses GoogleTest, GoogleMock and the same standard headers, a third of its compile
# time: they are parsed once, into a header every test target reuses. It is built with the
# tests' own flags (a precompiled header only fits compiles with the same language options);
# definitions and include paths a test adds on top do not matter to it. Without a timestamp in
# it, ccache can cache the compiles that read it.
if(ZK_TESTS)
  add_library(zk_test_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/ZkTestPch.cpp)
  target_link_libraries(zk_test_pch PRIVATE GTest::gtest GTest::gmock)
  zk_warnings(zk_test_pch)
  zk_test_code(zk_test_pch)
  zk_pch_defines(zk_test_pch)
  target_compile_options(zk_test_pch PRIVATE $<$<CXX_COMPILER_ID:Clang>:-Xclang -fno-pch-timestamp>)
  target_precompile_headers(zk_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <cmath> <cstdint> <cstring> <filesystem> <fstream> <functional> <memory> <string>
    <vector>)
endif()

# zk_add_test(<name> LAYER <prefix> SOURCES ... LIBS ... [TIMEOUT seconds] [EACH_CASE] [COST n]
#             [PROCESSORS n] [RESOURCE_LOCK name])
# CTest names start with the layer prefix (core., render., ...) so that `ctest -R '^core\.'`
# runs one layer alone.
#
# Each GoogleTest suite is one CTest test ("core.Matrix"), its cases run in one process: under
# the sanitizers a process's start and its leak check at the end cost a third to two thirds of a
# second, more than most cases themselves. One case alone: the executable with
# --gtest_filter=Suite.Case. Executables whose cases need a process each (state that lives as
# long as the process, long flights where the start does not matter) say EACH_CASE; their tests
# are named "layer.Suite.Case". COST orders the run: CTest starts the costlier tests first, so
# that long ones do not run last, alone. PROCESSORS (EACH_CASE only) is how many cores a case
# keeps busy: a case that runs peer processes of the game beside its own takes that many of
# CTest's slots, so that its peers are not starved into a network time-out on a full machine.
# RESOURCE_LOCK (EACH_CASE only) names what the executable's cases share and must not use at the
# same time (fixed network ports): CTest runs no two of them together, on any number of cores.
function(zk_add_test name)
  if(NOT ZK_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "EACH_CASE" "LAYER;WORKING_DIRECTORY;TIMEOUT;COST;PROCESSORS;RESOURCE_LOCK" "SOURCES;LIBS"
    ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(NOT T_COST)
    set(T_COST 0)
  endif()
  if(NOT T_PROCESSORS)
    set(T_PROCESSORS 1)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  zk_warnings(${name})
  zk_test_code(${name})
  target_precompile_headers(${name} REUSE_FROM zk_test_pch)
  zk_pch_defines(${name})
  list(LENGTH T_SOURCES source_count)
  if(ZK_TEST_UNITY_BATCH GREATER 1 AND source_count GREATER 1)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZK_TEST_UNITY_BATCH})
  endif()
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  # The discovered tests' ENVIRONMENT property keeps only the first of several variables, so the
  # test environment travels through `cmake -E env` as the launcher instead.
  set(launcher "${CMAKE_COMMAND};-E;env;${ZK_TEST_ENV}")
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
  if(T_EACH_CASE)
    set(lock "")
    if(T_RESOURCE_LOCK)
      set(lock RESOURCE_LOCK ${T_RESOURCE_LOCK})
    endif()
    gtest_discover_tests(${name}
      TEST_PREFIX "${T_LAYER}."
      WORKING_DIRECTORY ${T_WORKING_DIRECTORY}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${T_TIMEOUT} COST ${T_COST} PROCESSORS ${T_PROCESSORS} ${lock})
    return()
  endif()
  # As gtest_discover_tests(... DISCOVERY_MODE PRE_TEST) does, with a test per suite: the list
  # is made when CTest starts, once the executable exists, and again whenever it changes.
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  set(tests_file "${base}_suites.cmake")
  string(CONCAT content
    "if(EXISTS \"$<TARGET_FILE:${name}>\")\n"
    "  if(NOT EXISTS \"${tests_file}\" OR\n"
    "     NOT \"${tests_file}\" IS_NEWER_THAN \"$<TARGET_FILE:${name}>\" OR\n"
    "     NOT \"${tests_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    set(ZK_EXECUTABLE [==[$<TARGET_FILE:${name}>]==])\n"
    "    set(ZK_EXECUTOR [==[${launcher}]==])\n"
    "    set(ZK_WORKING_DIR [==[${T_WORKING_DIRECTORY}]==])\n"
    "    set(ZK_PREFIX [==[${T_LAYER}.]==])\n"
    "    set(ZK_TIMEOUT ${T_TIMEOUT})\n"
    "    set(ZK_COST ${T_COST})\n"
    "    set(ZK_DISCOVERY_TIMEOUT 60)\n"
    "    set(ZK_CTEST_FILE [==[${tests_file}]==])\n"
    "    include([==[${ZK_SUITE_TESTS_SCRIPT}]==])\n"
    "  endif()\n"
    "  include(\"${tests_file}\")\n"
    "else()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# zk_test_costs(<test> <seconds> [<test> <seconds>]...)
# What the directory's long tests took on two cores, in seconds, as their COST: CTest starts the
# costliest first, so that none of them starts late and runs last while the other cores idle. It
# outranks the COST their executable gives every test of it (a test not named keeps that one),
# and names that no test of the directory has are passed over. Call it once a directory, after
# its tests are added: the list is read once CTest has listed them.
function(zk_test_costs)
  if(NOT ZK_TESTS)
    return()
  endif()
  set(content "")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs test seconds)
    string(APPEND content "set_tests_properties([==[${test}]==] PROPERTIES COST ${seconds})\n")
  endwhile()
  set(file "${CMAKE_CURRENT_BINARY_DIR}/zk_test_costs.cmake")
  file(GENERATE OUTPUT "${file}" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

# zk_add_fuzzer(<name> LAYER <prefix> SOURCES ... LIBS ... [RUNS n])
# Built only where libFuzzer exists (clang test build); the suite runs a bounded number of
# inputs and fails on any finding.
function(zk_add_fuzzer name)
  if(NOT ZK_FUZZ OR NOT ZK_TESTS)
    return()
  endif()
  cmake_parse_arguments(F "" "LAYER;RUNS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_RUNS)
    set(F_RUNS 20000)
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  zk_warnings(${name})
  # Built with the libraries' flags: their precompiled header fits.
  zk_library_pch(${name})
  add_test(NAME "${F_LAYER}.fuzz.${name}"
    COMMAND ${CMAKE_COMMAND} -E env ${ZK_TEST_ENV} $<TARGET_FILE:${name}> -runs=${F_RUNS} -seed=1 -max_len=4096 -rss_limit_mb=2048
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties("${F_LAYER}.fuzz.${name}" PROPERTIES TIMEOUT 600)
endfunction()

# Benchmarks add their sources to one `benchmarks` executable.
function(zk_add_benchmark)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  foreach(s IN LISTS B_SOURCES)
    get_filename_component(abs ${s} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY ZK_BENCH_SOURCES ${abs})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ZK_BENCH_LIBS ${B_LIBS})
endfunction()

# A layer whose folder is shared by several people globs its sources: every bench/*.cpp joins
# the benchmarks, and every tests/*Test.cpp joins one of the layer's two test executables. Two a
# layer, not one a file: each is a link of some 80 MB under the sanitizers and a listing of its
# tests before CTest runs them, and two hundred of them cost more than half the tests' own time
# on a machine of two cores.
# - <layer prefix>_tests: one process a suite.
# - <layer prefix>_case_tests: one process a case, for the demo-world tests (*DemoGLTest.cpp: whole
#   worlds over the engine's singletons, long enough that a process's start does not count) and
#   the files whose stems the directory lists in ZK_TESTS_EACH_CASE before the call (state made
#   once a process). Its tests are named "layer.Suite.Case".
# The files whose stems the directory lists in ZK_TESTS_ALONE are compiled alone, outside the
# groups of ZK_TEST_UNITY_BATCH: their file-local names (a fixture, a helper, a constant) are also
# defined by another test file of the layer.
function(zk_glob_tests layer_prefix target)
  file(GLOB test_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*Test.cpp)
  set(shared "")
  set(apart "")
  foreach(f IN LISTS test_files)
    get_filename_component(stem ${f} NAME_WE)
    if(stem IN_LIST ZK_TESTS_ALONE)
      set_property(SOURCE ${f} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
    if(stem MATCHES "DemoGLTest$" OR stem IN_LIST ZK_TESTS_EACH_CASE)
      list(APPEND apart ${f})
    else()
      list(APPEND shared ${f})
    endif()
  endforeach()
  if(shared)
    zk_add_test(${layer_prefix}_tests LAYER ${layer_prefix} SOURCES ${shared} LIBS ${target} ${ARGN})
  endif()
  if(apart)
    # After the whole-game tests (COST 20 and more), before the short suites: the case processes
    # load whole worlds and menus and draw pictures, up to some 15 s each, and a long one started
    # last would run alone.
    zk_add_test(${layer_prefix}_case_tests LAYER ${layer_prefix} SOURCES ${apart} LIBS ${target} ${ARGN} EACH_CASE
      COST 15)
  endif()
  file(GLOB bench_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
  if(bench_files)
    zk_add_benchmark(SOURCES ${bench_files} LIBS ${target} ${ARGN})
  endif()
endfunction()

# The layer's tests matching `pattern` (under tests/) read the data tree the build generates:
# they get its path as ZKDATA_TREE and their executables wait for the `data` target (made in
# tools/).
function(zk_demo_tests layer_prefix pattern)
  file(GLOB demo_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/${pattern})
  if(NOT demo_files)
    return()
  endif()
  # Defined for the whole executable, not the matching files alone: a file with definitions of its
  # own is not compiled in a group.
  foreach(t ${layer_prefix}_tests ${layer_prefix}_case_tests)
    if(TARGET ${t})
      target_compile_definitions(${t} PRIVATE ZKDATA_TREE="${CMAKE_BINARY_DIR}/data")
      if(EXISTS ${PROJECT_SOURCE_DIR}/tools/CMakeLists.txt)
        add_dependencies(${t} data)
      endif()
    endif()
  endforeach()
endfunction()

# A reader that takes a path is fuzzed through a file written for every input: under the
# sanitizers that costs 1.5-3.5 ms an input, against 0.1-0.6 ms for the readers fed from memory,
# so such a target gets a quarter of the runs (they were 85% of the suite's fuzz time).
set(ZK_FUZZ_RUNS 20000)
set(ZK_FUZZ_RUNS_FILE_FED 5000)

# zk_glob_fuzzers(<layer prefix> <libs>... [FILE_FED <stem>...])
# Readers of outside input get a bounded fuzz run each: every fuzz/*Fuzz.cpp of the layer. The
# stems listed after FILE_FED write each input to a file for their reader.
function(zk_glob_fuzzers layer_prefix)
  cmake_parse_arguments(G "" "" "FILE_FED" ${ARGN})
  file(GLOB fuzz_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*Fuzz.cpp)
  foreach(f IN LISTS fuzz_files)
    get_filename_component(stem ${f} NAME_WE)
    set(runs ${ZK_FUZZ_RUNS})
    if(stem IN_LIST G_FILE_FED)
      set(runs ${ZK_FUZZ_RUNS_FILE_FED})
    endif()
    zk_add_fuzzer(${layer_prefix}_${stem} LAYER ${layer_prefix} SOURCES ${f} LIBS ${G_UNPARSED_ARGUMENTS} RUNS ${runs})
  endforeach()
endfunction()
