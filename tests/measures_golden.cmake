# Runs the measures' independent account on the example and fails unless each table it
# writes is the committed golden file.
execute_process(COMMAND ${PYTHON} ${ORACLE} --golden ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the account failed: ${status}")
endif()
foreach(table pauses bursts revisions slices)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/day1.stats.${table}.csv
                          ${EXAMPLES}/day1.stats.${table}.csv RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "day1.stats.${table}.csv is not what the account writes")
  endif()
endforeach()
