# Renders SVG to PNG with librsvg and checks the picture's pixels.
execute_process(COMMAND ${RSVG} ${SVG} -o ${PNG} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "rsvg-convert failed: ${status}")
endif()
execute_process(COMMAND ${PYTHON} ${CHECK} pixels ${PNG} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the rendered graph fails its pixel check")
endif()
