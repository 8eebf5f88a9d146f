# Two precompiled headers, one for the program's code and one for tests: every file parses the JSON
# library, {fmt} and the standard headers once per tree instead of once per file. Targets reuse them, so
# they must be compiled with the same macros (a mismatch is an error through -Winvalid-pch).
file(WRITE ${PROJECT_BINARY_DIR}/pch_anchor.cpp "")
set(FIXDESK_PCH_HEADERS
  <algorithm> <atomic> <chrono> <condition_variable> <deque> <expected> <filesystem> <functional> <map>
  <memory> <mutex> <optional> <set> <string> <string_view> <thread> <unordered_map> <utility> <vector>
  <fmt/format.h> <nlohmann/json.hpp>)
add_library(fixdesk_pch OBJECT ${PROJECT_BINARY_DIR}/pch_anchor.cpp)
target_link_libraries(fixdesk_pch PUBLIC fmt::fmt nlohmann_json::nlohmann_json Threads::Threads)
target_precompile_headers(fixdesk_pch PRIVATE ${FIXDESK_PCH_HEADERS})
add_library(fixdesk_test_pch OBJECT ${PROJECT_BINARY_DIR}/pch_anchor.cpp)
target_link_libraries(fixdesk_test_pch PUBLIC fmt::fmt nlohmann_json::nlohmann_json Threads::Threads GTest::gtest
                                              GTest::gmock)
target_precompile_headers(fixdesk_test_pch PRIVATE ${FIXDESK_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
# A release tree compiles the tests' own code for a quick build: the program's code they call keeps its
# optimisation. The tests' precompiled header is made with the same level.
set(FIXDESK_TEST_OPTIONS $<$<CONFIG:Release>:-O1>)
target_compile_options(fixdesk_test_pch PRIVATE ${FIXDESK_TEST_OPTIONS})

# fixdesk_use_pch(TARGET [TEST]): TARGET's files start from the program's (or the tests') precompiled header.
function(fixdesk_use_pch target)
  if(ARGN STREQUAL "TEST")
    target_precompile_headers(${target} REUSE_FROM fixdesk_test_pch)
  else()
    target_precompile_headers(${target} REUSE_FROM fixdesk_pch)
  endif()
endfunction()

# fixdesk_module(NAME SOURCES ... DEPS ... [NO_PCH]): a static library fixdesk_<NAME> from one src/ folder.
# NO_PCH for a module whose libraries define macros the precompiled headers were not made with (WebKitGTK's
# -pthread defines _REENTRANT).
function(fixdesk_module name)
  cmake_parse_arguments(M "NO_PCH" "" "SOURCES;DEPS" ${ARGN})
  add_library(fixdesk_${name} STATIC ${M_SOURCES})
  target_include_directories(fixdesk_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(fixdesk_${name} PUBLIC ${M_DEPS})
  if(NOT M_NO_PCH)
    fixdesk_use_pch(fixdesk_${name})
  endif()
endfunction()

# fixdesk_test(NAME SOURCES ... DEPS ... [LABELS ...] [LAUNCHER PROGRAM] [NO_PCH]): a GoogleTest binary
# registered with CTest, each test on its own; with a LAUNCHER, one CTest entry that runs the binary
# through it. Unit tests also join the target unit_tests, which builds everything the unit label runs.
add_custom_target(unit_tests)
function(fixdesk_test name)
  cmake_parse_arguments(T "NO_PCH" "LAUNCHER" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_options(${name} PRIVATE ${FIXDESK_TEST_OPTIONS})
  if(NOT T_NO_PCH)
    fixdesk_use_pch(${name} TEST)
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if("unit" IN_LIST T_LABELS)
    add_dependencies(unit_tests ${name})
  endif()
  if(T_LAUNCHER)
    add_test(NAME ${name} COMMAND ${T_LAUNCHER} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  else()
    gtest_discover_tests(${name} PROPERTIES LABELS "${T_LABELS}" DISCOVERY_TIMEOUT 30)
  endif()
endfunction()
