# Runs the account of --linear and --snotation on the example and fails unless it writes the
# committed golden files.
execute_process(COMMAND ${PYTHON} ${ORACLE} --golden ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the account failed: ${status}")
endif()
foreach(form snotation linear)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/day1.${form} ${EXAMPLES}/day1.${form}
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "day1.${form} is not what the account writes")
  endif()
endforeach()
