# Installs the logger into a fresh prefix and checks the installed systemd unit
# with systemd-analyze: `verify` (syntax, the program it starts, the manual page
# it names) and the exposure of `security`, at most THRESHOLD (in tenths of the
# level that systemd-analyze prints, so 25 is 2.5).
find_program(analyze systemd-analyze)
if(NOT analyze)
  message("SKIPPED: systemd-analyze is not installed (Debian package systemd)")
  return()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/install_into.cmake)
install_into("${PREFIX}" logger)
set(unit "${PREFIX}/${UNITDIR}/quellrec.service")

# The unit's Documentation= names the manual page that the install put beside it.
execute_process(COMMAND ${CMAKE_COMMAND} -E env "MANPATH=${PREFIX}/share/man:"
                        ${analyze} verify "${unit}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output STREQUAL "")
  message(FATAL_ERROR "systemd-analyze verify: ${result}\n${output}")
endif()

execute_process(COMMAND ${analyze} security --offline=yes --threshold=${THRESHOLD} "${unit}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
string(REGEX MATCH "Overall exposure level for quellrec.service: [0-9.]+" level "${output}")
message("${level}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "systemd-analyze security: exposure above ${THRESHOLD} tenths "
                      "(${result})\n${output}${errors}")
endif()
