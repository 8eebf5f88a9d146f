# fixdesk_module(NAME SOURCES ... DEPS ...): a static library fixdesk_<NAME> from one src/ folder.
function(fixdesk_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  add_library(fixdesk_${name} STATIC ${M_SOURCES})
  target_include_directories(fixdesk_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(fixdesk_${name} PUBLIC ${M_DEPS})
endfunction()

# fixdesk_test(NAME SOURCES ... DEPS ... [LABELS ...]): a GoogleTest binary registered with CTest.
function(fixdesk_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  gtest_discover_tests(${name} PROPERTIES LABELS "${T_LABELS}" DISCOVERY_TIMEOUT 30)
endfunction()
