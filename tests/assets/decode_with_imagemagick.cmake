# Opens the picture with ImageMagick and compares every decoded pixel with the intended colour.
# Variables: IDENTIFY, CONVERT, PCX, DUMP, CHECKER, WORK_DIR.
execute_process(COMMAND ${IDENTIFY} -format "%w %h" ${PCX}
  OUTPUT_VARIABLE size RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT size STREQUAL "320 200")
  message(FATAL_ERROR "identify: result ${rc}, size '${size}', expected '320 200'")
endif()

set(rgb ${WORK_DIR}/sprite_imagemagick.rgb)
file(REMOVE ${rgb})
execute_process(COMMAND ${CONVERT} ${PCX} -depth 8 rgb:${rgb} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "convert failed with result ${rc}")
endif()

execute_process(COMMAND ${CHECKER} rgb ${rgb} ${DUMP} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ImageMagick's pixels differ from the intended picture")
endif()
