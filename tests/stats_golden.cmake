# Runs the independent account for FORMAT on the example and fails unless it writes the
# committed golden file.
execute_process(
  COMMAND ${PYTHON} ${ORACLE} ${EXAMPLES}/day1.log ${EXAMPLES}/day1.report --${FORMAT}
  OUTPUT_FILE ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the account failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${EXAMPLES}/day1.stats.${FORMAT}
  RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "day1.stats.${FORMAT} is not what the account writes")
endif()
