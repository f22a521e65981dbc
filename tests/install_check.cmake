# Installs the build into a fresh prefix and runs the installed programs on the example log.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DEXAMPLES=... [-DSUFFIX=.exe -DEMULATOR=wine] -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(installed bin/typvue${SUFFIX} bin/typvue-stats${SUFFIX} share/man/man1/typvue.1
                  share/man/man1/typvue-stats.1 share/doc/typvue/README.md)
  if(NOT EXISTS "${PREFIX}/${installed}")
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()
execute_process(COMMAND ${EMULATOR} "${PREFIX}/bin/typvue${SUFFIX}" day1.log WORKING_DIRECTORY "${EXAMPLES}"
  OUTPUT_FILE "${PREFIX}/day1.out" ERROR_QUIET RESULT_VARIABLE status)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${PREFIX}/day1.out"
  "${EXAMPLES}/day1.report" RESULT_VARIABLE differs)
if(NOT status EQUAL 0 OR differs)
  message(FATAL_ERROR "installed typvue: status ${status}, report differs: ${differs}")
endif()
execute_process(COMMAND ${EMULATOR} "${PREFIX}/bin/typvue-stats${SUFFIX}" --json day1.log
  WORKING_DIRECTORY "${EXAMPLES}" OUTPUT_FILE "${PREFIX}/day1.json" RESULT_VARIABLE status)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${PREFIX}/day1.json"
  "${EXAMPLES}/day1.stats.json" RESULT_VARIABLE differs)
if(NOT status EQUAL 0 OR differs)
  message(FATAL_ERROR "installed typvue-stats: status ${status}, JSON differs: ${differs}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
