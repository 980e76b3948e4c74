# The game's --version and --help: what they print on standard output and
# exit 0 with, before any window is opened (no display is given).
function(run_game out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                          ${GAME} ${ARGN}
                  RESULT_VARIABLE result OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "grindlor ${ARGN}: exit ${result}, standard error: ${stderr}")
  endif()
  if(NOT stderr STREQUAL "")
    message(FATAL_ERROR "grindlor ${ARGN} said on standard error: ${stderr}")
  endif()
  set(${out} "${stdout}" PARENT_SCOPE)
endfunction()

run_game(version --version)
if(NOT version STREQUAL "grindlor ${VERSION}\n")
  message(FATAL_ERROR "grindlor --version printed '${version}', not 'grindlor ${VERSION}'")
endif()
run_game(help --help)
string(FIND "${help}" "usage: grindlor " at)
string(FIND "${help}" "grindlor --version\n" version_at)
if(NOT at EQUAL 0 OR version_at EQUAL -1)
  message(FATAL_ERROR "grindlor --help printed no usage naming --version: ${help}")
endif()

# A version that cannot be written is said, and is not exit 0.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY ${GAME} --version
                OUTPUT_FILE /dev/full RESULT_VARIABLE result ERROR_VARIABLE stderr)
if(NOT result EQUAL 1 OR NOT stderr MATCHES "^grindlor: cannot write the version: ")
  message(FATAL_ERROR "grindlor --version into /dev/full: exit ${result}, said '${stderr}'")
endif()
