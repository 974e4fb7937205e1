# quellrec_add_test(NAME name SOURCES file... [LIBS target...] [WRAPPER command...]
#                   [MOCK_SYSFS] [PROPERTIES prop value...])
# Builds one GoogleTest executable, linked with the shared test support (testsupport/), and
# registers each of its cases with CTest.
# WRAPPER runs the executable (also when CTest lists its cases) under another
# program; PROPERTIES go to every case.
# MOCK_SYSFS runs it under umockdev's preload (status/tests/run_with_mock_sysfs.sh) and links
# the umockdev library, with which the test builds its LED devices; the programs it starts
# inherit them. The preload cannot load into an emulated program, so the callers leave such
# tests out of a cross build.
function(quellrec_add_test)
  cmake_parse_arguments(T "MOCK_SYSFS" "NAME" "SOURCES;LIBS;WRAPPER;PROPERTIES" ${ARGN})
  if(T_MOCK_SYSFS)
    if(NOT TARGET PkgConfig::UMOCKDEV)
      pkg_check_modules(UMOCKDEV REQUIRED IMPORTED_TARGET GLOBAL umockdev-1.0)
    endif()
    list(APPEND T_LIBS PkgConfig::UMOCKDEV)
    set(T_WRAPPER sh ${PROJECT_SOURCE_DIR}/status/tests/run_with_mock_sysfs.sh)
  endif()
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

# quellrec_add_test_support(NAME name SOURCES file... [LIBS target...])
# A static library of one test folder's helpers, built on the shared test support as every
# test is. Tests include its headers from the project's root ("tests/system/support/...");
# LIBS are public, since those headers name them.
function(quellrec_add_test_support)
  cmake_parse_arguments(S "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_library(${S_NAME} STATIC ${S_SOURCES})
  target_include_directories(${S_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${S_NAME} PUBLIC ${S_LIBS} quellrec_test_support)
endfunction()
