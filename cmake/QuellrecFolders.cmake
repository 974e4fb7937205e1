# quellrec_add_tests_and_benchmarks()
# The tail of a program folder's CMakeLists.txt: its tests/ when the tests are built and its
# bench/ when the benchmarks are, each only where the folder has one. The stand-ins (hwsim/,
# corelib/) keep their own lines: they use nothing of the program's build.
function(quellrec_add_tests_and_benchmarks)
  if(QUELLREC_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
    add_subdirectory(tests)
  endif()
  if(QUELLREC_BENCHMARKS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/bench/CMakeLists.txt)
    add_subdirectory(bench)
  endif()
endfunction()
