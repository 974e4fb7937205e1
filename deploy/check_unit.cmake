# Installs the logger into a fresh prefix and checks the installed systemd units with
# systemd-analyze: `verify` (syntax, the programs they start, the manual pages they name)
# of the logger's unit, an instance of its template, the metrics service and its timer,
# and the exposure of `security` of each service, at most THRESHOLD (in tenths of the level
# that systemd-analyze prints, so 25 is 2.5).
find_program(analyze systemd-analyze)
if(NOT analyze)
  message("SKIPPED: systemd-analyze is not installed (Debian package systemd)")
  return()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/install_into.cmake)
install_into("${PREFIX}" logger)
set(units "${PREFIX}/${UNITDIR}")
# verify instantiates a template from the file beside the instance's name.
set(services quellrec.service quellrec@b.service quellrec-metrics.service)

set(paths "")
foreach(unit ${services} quellrec-metrics.timer)
  list(APPEND paths "${units}/${unit}")
endforeach()
# The units' Documentation= names the manual pages that the install put beside them.
execute_process(COMMAND ${CMAKE_COMMAND} -E env "MANPATH=${PREFIX}/share/man:"
                        ${analyze} verify ${paths}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output STREQUAL "")
  message(FATAL_ERROR "systemd-analyze verify: ${result}\n${output}")
endif()

foreach(unit ${services})
  execute_process(COMMAND ${analyze} security --offline=yes --threshold=${THRESHOLD}
                          "${units}/${unit}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  string(REGEX MATCH "Overall exposure level for [^:]+: [0-9.]+" level "${output}")
  message("${level}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "systemd-analyze security of ${unit}: exposure above ${THRESHOLD} "
                        "tenths (${result})\n${output}${errors}")
  endif()
endforeach()
