# The test build runs everything under AddressSanitizer and UndefinedBehaviorSanitizer.
# With clang it also instruments for coverage so that the libFuzzer targets are guided.
set(ZK_FUZZ OFF)
if(ZK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(ZK_FUZZ ON)
    add_compile_options(-fsanitize=fuzzer-no-link)
    # The sanitizers' reports need only files and lines (inlined frames included): full debug
    # information costs a fifth of a test's compile time and more in every link.
    add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-gline-tables-only>)
  endif()
endif()
