# An account's check on logs of typvue_makelog's profiles other than the study's writers: the
# editing session, the edited log, steady typing and the ten pathological logs, ENTRIES entries
# each, every log's keys named as typvue's own report of it names them.
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR}/logs)
foreach(made "editing.log;--profile;editing" "edited.log;--profile;edited"
             "steady.log;--profile;steady" "pathological;--profile;pathological")
  list(POP_FRONT made name)
  execute_process(COMMAND ${MAKELOG} --entries ${ENTRIES} ${DIR}/logs/${name} ${made} --seed ${SEED}
                  OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "typvue_makelog could not write ${name}")
  endif()
endforeach()
separate_arguments(options UNIX_COMMAND "${OPTIONS}")
execute_process(COMMAND ${PYTHON} ${ORACLE} --check ${STATS} ${REPORT} ${DIR} ${options} --typvue ${TYPVUE} ${DIR}/logs
                RESULT_VARIABLE agreed)
if(NOT agreed EQUAL 0)
  message(FATAL_ERROR "typvue-stats and the account disagree on the profiles' logs")
endif()
