# One library target per source folder, typvue_FOLDER, and what each folder's code may include.
# The table of calls in CMakeLists.txt says it once: the same row links the target and feeds the
# include check that the target's build runs first, so an include against the direction fails
# the build before anything of that folder is compiled.
#
#   typvue_folder(NAME [SOURCES file...] [USES folder|folder/header.h...] [EXTERNAL library...])
#
# USES names the folders whose headers NAME's files may include, each folder's own being
# allowed anyway; a folder given with a header allows that header only (and links the folder).
# EXTERNAL names the third-party libraries of typvueThirdParty that NAME may include. Every
# file below src/NAME is checked, headers and files no target compiles included, so a file
# added by hand is checked as soon as it exists.

# Third-party headers by the first part of their include path: only the folders that say so
# may use them.
set(typvueThirdParty CLI nlohmann expat)

set(typvueFolderScript ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake)

if(NOT TARGET typvue_includes)
  add_custom_target(typvue_includes)
endif()

function(typvue_folder name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;USES;EXTERNAL")
  set(folders "")
  set(headers "")
  foreach(use IN LISTS arg_USES)
    if(use MATCHES "^([a-z_]+)/(.+)$")
      list(APPEND folders ${CMAKE_MATCH_1})
      list(APPEND headers ${use})
    else()
      list(APPEND folders ${use})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(folder IN LISTS folders)
    if(NOT TARGET typvue_${folder})
      message(FATAL_ERROR "typvue_folder(${name}): ${folder} must be declared before the folders that use it")
    endif()
  endforeach()
  foreach(library IN LISTS arg_EXTERNAL)
    if(NOT library IN_LIST typvueThirdParty)
      message(FATAL_ERROR "typvue_folder(${name}): ${library} is not in typvueThirdParty")
    endif()
  endforeach()

  if(arg_SOURCES)
    add_library(typvue_${name} STATIC ${arg_SOURCES})
    set(scope PUBLIC)
  else()
    add_library(typvue_${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(typvue_${name} ${scope} ${PROJECT_SOURCE_DIR}/src
                                                     ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(typvue_${name} ${scope} typvue_warnings)
  foreach(folder IN LISTS folders)
    target_link_libraries(typvue_${name} ${scope} typvue_${folder})
  endforeach()

  # The row as the check reads it; rewritten only when it changes, so the check runs again then.
  set(allowedFolders "")
  foreach(use IN LISTS arg_USES)
    if(NOT use MATCHES "/")
      list(APPEND allowedFolders ${use})
    endif()
  endforeach()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/${name}/*.h ${PROJECT_SOURCE_DIR}/src/${name}/*.hpp
    ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp ${PROJECT_SOURCE_DIR}/src/${name}/*.in)
  set(rule ${PROJECT_BINARY_DIR}/include-rules/${name}.cmake)
  file(CONFIGURE OUTPUT ${rule} CONTENT
"set(folder ${name})
set(allowedFolders \"${allowedFolders}\")
set(allowedHeaders \"${headers}\")
set(allowedExternal \"${arg_EXTERNAL}\")
set(thirdParty \"${typvueThirdParty}\")
set(files \"${files}\")
")
  set(stamp ${PROJECT_BINARY_DIR}/include-rules/${name}.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DRULE=${rule} -DROOT=${PROJECT_SOURCE_DIR} -DSTAMP=${stamp}
            -P ${typvueFolderScript}
    DEPENDS ${files} ${rule} ${typvueFolderScript}
    COMMENT "Checking the includes of src/${name}"
    VERBATIM)
  add_custom_target(typvue_${name}_includes DEPENDS ${stamp})
  add_dependencies(typvue_${name} typvue_${name}_includes)
  add_dependencies(typvue_includes typvue_${name}_includes)
endfunction()
