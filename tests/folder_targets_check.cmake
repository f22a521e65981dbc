# The folder table's direction holds in the build: a copy of the project is configured, each
# case writes one include into a header of a folder and builds that folder's check, which must
# fail exactly on the includes the table forbids. Writers may use the session, never the
# reverse; the session never sees the writers, the command line or the log's reader; typvue's
# report uses only the log, keys, clock, platform and run folders.
#   cmake -DSOURCE=dir -DOUT=dir -DGENERATOR=name -DCOMPILER=path -P folder_targets_check.cmake
cmake_minimum_required(VERSION 3.25)

set(tree ${OUT}/tree)
set(build ${OUT}/build)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${tree}/tests)
file(COPY ${SOURCE}/CMakeLists.txt ${SOURCE}/README.md ${SOURCE}/cmake ${SOURCE}/src ${SOURCE}/doc
          ${SOURCE}/bench ${SOURCE}/tools DESTINATION ${tree})
file(COPY ${SOURCE}/tests/support DESTINATION ${tree}/tests)

# folder | what the header includes | whether the table allows it
set(cases
  "session|\"writers/csv_cells.h\"|no"
  "session|\"stats/stats_run.h\"|no"
  "session|\"log/log_reader.h\"|no"
  "session|<CLI/CLI.hpp>|no"
  "session|<nlohmann/json.hpp>|no"
  "session|\"../writers/csv_cells.h\"|no"
  "session|\"csv_cells.h\"|no"
  "session|\"log/log_records.h\"|no"
  "session|\"log/entry.h\"|yes"
  "session|\"log/idfx_reader.h\"|no"
  "session|\"keys/key_names.h\"|yes"
  "writers|\"session/session_analysis.h\"|yes"
  "writers|\"stats/stats_run.h\"|no"
  "writers|\"log/log_reader.h\"|no"
  "writers|<CLI/CLI.hpp>|no"
  "writers|<nlohmann/json.hpp>|yes"
  "report|\"log/log_reader.h\"|yes"
  "report|\"run/run_policy.h\"|yes"
  "report|\"session/text_model.h\"|no"
  "report|\"writers/output_buffer.h\"|no"
  "log|\"session/session_analysis.h\"|no"
  "platform|\"log/log_reader.h\"|no"
  "keys|\"clock/clock_text.h\"|no"
  "stats|\"writers/html_page.h\"|yes"
  "stats|<CLI/CLI.hpp>|yes")

set(folders "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 folder)
  list(APPEND folders ${folder})
endforeach()
list(REMOVE_DUPLICATES folders)
# Present, empty, before configuring, as any file of a folder is.
foreach(folder IN LISTS folders)
  file(WRITE ${tree}/src/${folder}/injected_include.h "#pragma once\n")
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${tree} -B ${build} -G ${GENERATOR}
                        -DCMAKE_CXX_COMPILER=${COMPILER} -DCMAKE_BUILD_TYPE=Debug
                        -DTYPVUE_BUILD_TESTS=OFF
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status)
  message(FATAL_ERROR "the copy does not configure:\n${output}")
endif()
if(NOT EXISTS ${build}/include-rules/stats.cmake)
  message(FATAL_ERROR "the copy configured without typvue-stats' folders:\n${output}")
endif()

function(buildTarget target)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} --target ${target}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(status ${status} PARENT_SCOPE)
  set(output "${output}" PARENT_SCOPE)
endfunction()

buildTarget(typvue_includes)
if(status)
  message(FATAL_ERROR "the project as it is breaks its own table:\n${output}")
endif()

set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 folder)
  list(GET fields 1 include)
  list(GET fields 2 allowed)
  file(WRITE ${tree}/src/${folder}/injected_include.h "#pragma once\n\n#include ${include}\n")
  buildTarget(typvue_${folder}_includes)
  if(allowed STREQUAL "yes" AND status)
    list(APPEND failures "${folder} including ${include} failed the build:\n${output}")
  elseif(allowed STREQUAL "no")
    if(NOT status)
      list(APPEND failures "${folder} including ${include} built")
    elseif(NOT output MATCHES "src/${folder}/injected_include.h:3: ")
      list(APPEND failures "${folder} including ${include} failed without naming the line:\n${output}")
    endif()
  endif()
  file(WRITE ${tree}/src/${folder}/injected_include.h "#pragma once\n")
endforeach()

# The check is part of the folder's own build: the library stops before compiling a file.
file(WRITE ${tree}/src/session/injected_include.h "#pragma once\n#include \"writers/csv_cells.h\"\n")
buildTarget(typvue_session)
if(NOT status)
  list(APPEND failures "typvue_session built with a writers header in src/session")
elseif(output MATCHES "typvue_session.dir")
  list(APPEND failures "typvue_session compiled before its includes were checked:\n${output}")
endif()
# And a file added to the folder later is checked without configuring by hand.
file(WRITE ${tree}/src/session/injected_include.h "#pragma once\n")
file(WRITE ${tree}/src/session/added_later.cpp "#include \"stats/stats_run.h\"\n")
buildTarget(typvue_session_includes)
if(NOT status OR NOT output MATCHES "src/session/added_later.cpp:1: session may not include")
  list(APPEND failures "a file added to src/session later went unchecked:\n${output}")
endif()

if(failures)
  list(JOIN failures "\n" failures)
  message(FATAL_ERROR "${failures}")
endif()
file(REMOVE_RECURSE ${OUT})
