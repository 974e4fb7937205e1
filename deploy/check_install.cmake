# Installs the build into a fresh prefix and checks that the installed program
# finds its libraries and that the unit names the installed program.
include(${CMAKE_CURRENT_LIST_DIR}/install_into.cmake)
install_into("${PREFIX}")

set(logger_files bin/quellrec bin/lsf ${LIBEXECDIR}/quellrec/make-working-directory
    ${UNITDIR}/quellrec.service ${UNITDIR}/quellrec@.service ${UNITDIR}/quellrec-metrics.service
    ${UNITDIR}/quellrec-metrics.timer)
foreach(file ${logger_files} ${LIBDIR}/liblumvex-hw.so ${LIBDIR}/liblumvex-core.so)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

file(STRINGS "${PREFIX}/${UNITDIR}/quellrec.service" exec REGEX "^ExecStart=")
if(NOT exec STREQUAL "ExecStart=${PREFIX}/bin/quellrec --tmpfile /run/quellrec/tmp.lsf")
  message(FATAL_ERROR "the unit starts '${exec}', not the installed program")
endif()
file(STRINGS "${PREFIX}/${UNITDIR}/quellrec-metrics.service" exec REGEX "^ExecStart=")
if(NOT exec MATCHES "^ExecStart=${PREFIX}/bin/lsf metrics ")
  message(FATAL_ERROR "the metrics unit starts '${exec}', not the installed lsf")
endif()

# The installed programs run with the install's own libraries: lsf builds the
# demo settings file, and quellrec starts on it against simulated instruments
# that never appear, stopped by an interrupt that the simulator raises.
set(run "${PREFIX}/run")
file(MAKE_DIRECTORY "${run}/data")
execute_process(COMMAND ${EMULATOR} "${PREFIX}/bin/lsf" build "${SOURCE_DIR}/examples/demo.json"
                        -o "${run}/standalone.lsf"
                RESULT_VARIABLE result ERROR_VARIABLE errors TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "installed lsf build: ${result} ${errors}")
endif()
file(WRITE "${run}/scenario.json" [=[
{"devices": [], "faults": [{"function": "lumvex_hw_devicelist_update", "call": 1, "signal": 2}]}
]=])
execute_process(COMMAND ${CMAKE_COMMAND} -E env "LUMVEX_HW_SIM=${run}/scenario.json"
                        ${EMULATOR} "${PREFIX}/bin/quellrec" --version
                WORKING_DIRECTORY "${run}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors
                TIMEOUT 60)
if(NOT result EQUAL 0 OR NOT output STREQUAL "0.1.0.5VERSION_EXTRA\n")
  message(FATAL_ERROR "installed quellrec: ${result} '${output}' '${errors}'")
endif()
file(READ "${run}/statuslog.txt" status)
if(NOT status STREQUAL [=[{"LMID":"1050066","STATUS":"INFO","TEXT":"Looking for hardware"}]=])
  message(FATAL_ERROR "installed quellrec left the status '${status}'")
endif()

# A host with the maker's libraries installs only the logger: the programs and the
# unit, none of the stand-in libraries.
set(logger_only "${PREFIX}-logger")
install_into("${logger_only}" logger)
foreach(file ${logger_files})
  if(NOT EXISTS "${logger_only}/${file}")
    message(FATAL_ERROR "logger component: not installed: ${file}")
  endif()
endforeach()
foreach(file ${LIBDIR}/liblumvex-hw.so ${LIBDIR}/liblumvex-core.so)
  if(EXISTS "${logger_only}/${file}")
    message(FATAL_ERROR "logger component: installed ${file}")
  endif()
endforeach()
