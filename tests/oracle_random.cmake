# typvue-stats against the account of its definitions on generated logs: a study of LOGS logs
# from SEED, each log's keys named as typvue's own report of it names them.
file(REMOVE_RECURSE ${DIR})
execute_process(COMMAND ${MAKELOG} --study ${DIR}/logs --logs ${LOGS} --seed ${SEED} RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "typvue_makelog could not write the logs")
endif()
# OPTIONS, where given, go to the account's check before the logs.
separate_arguments(options UNIX_COMMAND "${OPTIONS}")
execute_process(COMMAND ${PYTHON} ${ORACLE} --check ${STATS} ${REPORT} ${DIR} ${options} --typvue ${TYPVUE} ${DIR}/logs
                RESULT_VARIABLE agreed)
if(NOT agreed EQUAL 0)
  message(FATAL_ERROR "typvue-stats and the definitions disagree on the logs of seed ${SEED}")
endif()
