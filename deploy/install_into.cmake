# install_into(PREFIX [COMPONENT])
# Installs the build (BUILD_DIR) into a fresh PREFIX, removed first, all of it or one
# component; stops the check when the install fails.
function(install_into prefix)
  set(component_arguments "")
  set(what "cmake --install")
  if(ARGC GREATER 1)
    set(component_arguments --component ${ARGV1})
    set(what "cmake --install --component ${ARGV1}")
  endif()
  file(REMOVE_RECURSE "${prefix}")
  execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
                          ${component_arguments}
                  RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed: ${result}")
  endif()
endfunction()
