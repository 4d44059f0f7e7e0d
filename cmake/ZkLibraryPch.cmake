# Most of a library source's compile time is its front end parsing the same standard headers:
# they are parsed once, into a header every library target reuses. It is built with the
# libraries' own flags, the fuzzers' coverage instrumentation included (a precompiled header
# only fits compiles with the same language options); definitions and include paths a library
# adds on top do not matter to it. It holds standard headers only, so that no layer sees a
# header of a layer above it. Without a timestamp in it, ccache can cache the compiles that read
# it. CMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without it, to find a missing include.
set(ZK_LIBRARY_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstring> <filesystem>
  <fstream> <functional> <map> <memory> <mutex> <span> <string> <string_view> <thread> <utility>
  <vector>)
add_library(zk_library_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/ZkLibraryPch.cpp)
zk_warnings(zk_library_pch)
zk_pch_defines(zk_library_pch)
target_compile_options(zk_library_pch PRIVATE $<$<CXX_COMPILER_ID:Clang>:-Xclang -fno-pch-timestamp>)
target_precompile_headers(zk_library_pch PRIVATE ${ZK_LIBRARY_PCH_HEADERS})

# The data tool's code is optimised in every build type (tools/CMakeLists.txt), and a header
# parsed without optimisation does not fit it: it has one of its own.
add_library(zk_library_pch_optimised OBJECT ${CMAKE_CURRENT_LIST_DIR}/ZkLibraryPch.cpp)
zk_warnings(zk_library_pch_optimised)
zk_pch_defines(zk_library_pch_optimised)
target_compile_options(zk_library_pch_optimised PRIVATE -O2
  $<$<CXX_COMPILER_ID:Clang>:-Xclang -fno-pch-timestamp>)
target_precompile_headers(zk_library_pch_optimised PRIVATE ${ZK_LIBRARY_PCH_HEADERS})

# zk_library_pch(<target> [OPTIMISED])
function(zk_library_pch target)
  zk_pch_defines(${target})
  if(ARGV1 STREQUAL "OPTIMISED")
    target_precompile_headers(${target} REUSE_FROM zk_library_pch_optimised)
  else()
    target_precompile_headers(${target} REUSE_FROM zk_library_pch)
  endif()
endfunction()
