# quellrec_add_test(NAME name SOURCES file... [LIBS target...] [WRAPPER command...]
#                   [PROPERTIES prop value...])
# Builds one GoogleTest executable, linked with the shared test support (testsupport/), and
# registers each of its cases with CTest.
# WRAPPER runs the executable (also when CTest lists its cases) under another
# program, for example umockdev-wrapper; PROPERTIES go to every case.
function(quellrec_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;WRAPPER;PROPERTIES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE
    ${T_LIBS} quellrec_test_support GTest::gtest GTest::gtest_main GTest::gmock)
  if(T_WRAPPER)
    set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "${T_WRAPPER}")
  endif()
  if(T_PROPERTIES)
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${T_PROPERTIES})
  else()
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
