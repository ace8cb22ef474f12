# Runs PROGRAM (with the target's runner, RUNNER, when set) and writes its
# standard output to OUTPUT; fails when the program does.
execute_process(COMMAND ${RUNNER} ${PROGRAM} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed: ${status}")
endif()
