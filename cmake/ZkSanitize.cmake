# The test build runs everything under AddressSanitizer and UndefinedBehaviorSanitizer.
# With clang it also instruments for coverage so that the libFuzzer targets are guided.
set(ZK_FUZZ OFF)
if(ZK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # The sanitizers' own advice: -O1 keeps their reports exact (files, lines, inlined frames) and
  # runs the game's code, most of a whole-game test's time, far faster than unoptimised. Sibling
  # calls stay calls so that no frame goes missing from a report's stack. The test and benchmark
  # sources leave it out again (zk_test_code): half the build's compiling, little of the run.
  set(ZK_SANITIZE_OPTIMISE $<$<CONFIG:Debug>:-O1>)
  add_compile_options(${ZK_SANITIZE_OPTIMISE} -fno-optimize-sibling-calls)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(ZK_FUZZ ON)
    add_compile_options(-fsanitize=fuzzer-no-link)
    # The sanitizers' reports need only files and lines (inlined frames included): full debug
    # information costs a fifth of a test's compile time and more in every link.
    add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-gline-tables-only>)
  endif()
endif()
