# Run by CTest before the tests (included from each test executable's include file): lists the
# executable's GoogleTest cases and adds one CTest test per suite, which runs that suite's cases
# in one process. The list is kept in ZK_CTEST_FILE and made again only when the executable
# changes.
#
# Input: ZK_EXECUTABLE, ZK_EXECUTOR (the launcher, a list), ZK_WORKING_DIR, ZK_PREFIX,
# ZK_TIMEOUT (seconds per suite), ZK_COST, ZK_DISCOVERY_TIMEOUT, ZK_CTEST_FILE.

# One argument of add_test() as written into the CTest file, kept whole whatever it holds.
function(zk_bracket out value)
  set(${out} "[==[${value}]==]" PARENT_SCOPE)
endfunction()

execute_process(
  COMMAND ${ZK_EXECUTOR} "${ZK_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${ZK_WORKING_DIR}"
  TIMEOUT ${ZK_DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  string(REPLACE "\n" "\n    " listing "${listing}${errors}")
  message(FATAL_ERROR "Listing the tests of ${ZK_EXECUTABLE} failed (${result}):\n    ${listing}")
endif()

# Suite lines start at the margin ("Suite." or "Prefix/Suite/0.  # TypeParam = ..."); their
# cases follow, indented.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(launcher "")
foreach(arg IN LISTS ZK_EXECUTOR)
  zk_bracket(quoted "${arg}")
  string(APPEND launcher " ${quoted}")
endforeach()
zk_bracket(executable "${ZK_EXECUTABLE}")
zk_bracket(directory "${ZK_WORKING_DIR}")

set(content "")
foreach(suite IN LISTS suites)
  zk_bracket(name "${ZK_PREFIX}${suite}")
  zk_bracket(filter "--gtest_filter=${suite}.*")
  string(APPEND content "add_test(${name}${launcher} ${executable} ${filter})\n")
  string(APPEND content
    "set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${directory} TIMEOUT ${ZK_TIMEOUT}")
  if(ZK_COST)
    string(APPEND content " COST ${ZK_COST}")
  endif()
  # A suite whose cases are all disabled runs nothing.
  if(suite MATCHES "^DISABLED_|/DISABLED_")
    string(APPEND content " DISABLED TRUE")
  endif()
  string(APPEND content ")\n")
endforeach()
file(WRITE "${ZK_CTEST_FILE}" "${content}")
