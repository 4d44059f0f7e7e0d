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
set(ZK_TEST_ENV
  "SDL_VIDEODRIVER=offscreen"
  "SDL_AUDIODRIVER=dummy"
  "ALSOFT_DRIVERS=null"
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "ZK_TEST_BINARY_DIR=${PROJECT_BINARY_DIR}")

# Test and benchmark sources are not what the fuzzers explore: they skip the coverage
# instrumentation the libraries carry for them, a fifth of a test's compile time.
function(zk_without_fuzz_coverage target)
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(options)
    list(REMOVE_ITEM options -fsanitize=fuzzer-no-link)
    set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "${options}")
  endif()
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
  zk_without_fuzz_coverage(zk_test_pch)
  target_compile_options(zk_test_pch PRIVATE $<$<CXX_COMPILER_ID:Clang>:-Xclang -fno-pch-timestamp>)
  target_precompile_headers(zk_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <cmath> <cstdint> <cstring> <filesystem> <fstream> <functional> <memory> <string>
    <vector>)
endif()

# zk_add_test(<name> LAYER <prefix> SOURCES ... LIBS ... [TIMEOUT seconds])
# CTest names start with the layer prefix (core., render., ...) so that `ctest -R '^core\.'`
# runs one layer alone.
function(zk_add_test name)
  if(NOT ZK_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "LAYER;WORKING_DIRECTORY;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  zk_warnings(${name})
  zk_without_fuzz_coverage(${name})
  target_precompile_headers(${name} REUSE_FROM zk_test_pch)
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  # The discovered tests' ENVIRONMENT property keeps only the first of several variables, so the
  # test environment travels through `cmake -E env` as the launcher instead.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${ZK_TEST_ENV}")
  gtest_discover_tests(${name}
    TEST_PREFIX "${T_LAYER}."
    WORKING_DIRECTORY ${T_WORKING_DIRECTORY}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT})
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

# A layer whose folder is shared by several people globs its sources: every tests/*Test.cpp
# becomes its own test executable and every bench/*.cpp joins the benchmarks.
function(zk_glob_tests layer_prefix target)
  file(GLOB test_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*Test.cpp)
  foreach(f IN LISTS test_files)
    get_filename_component(stem ${f} NAME_WE)
    zk_add_test(${layer_prefix}_${stem} LAYER ${layer_prefix} SOURCES ${f} LIBS ${target} ${ARGN})
  endforeach()
  file(GLOB bench_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
  if(bench_files)
    zk_add_benchmark(SOURCES ${bench_files} LIBS ${target} ${ARGN})
  endif()
endfunction()

# The layer's tests matching `pattern` (under tests/) read the data tree the build generates:
# they get its path as ZKDATA_TREE and wait for the `data` target (made in tools/).
function(zk_demo_tests layer_prefix pattern)
  file(GLOB demo_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/${pattern})
  foreach(f IN LISTS demo_files)
    get_filename_component(stem ${f} NAME_WE)
    if(TARGET ${layer_prefix}_${stem})
      target_compile_definitions(${layer_prefix}_${stem} PRIVATE ZKDATA_TREE="${CMAKE_BINARY_DIR}/data")
      if(EXISTS ${PROJECT_SOURCE_DIR}/tools/CMakeLists.txt)
        add_dependencies(${layer_prefix}_${stem} data)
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
