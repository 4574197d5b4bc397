# vgakit_pil_python: a python3 that has Pillow, the one on the PATH, else the system's
# (python3-pil is Debian's); empty when there is none.
set(vgakit_pil_python "")
find_program(VGAKIT_PYTHON3 python3)
foreach(candidate ${VGAKIT_PYTHON3} /usr/bin/python3)
  if(NOT vgakit_pil_python AND EXISTS ${candidate})
    execute_process(COMMAND ${candidate} -c "import PIL" RESULT_VARIABLE no_pillow
                    OUTPUT_QUIET ERROR_QUIET)
    if(no_pillow EQUAL 0)
      set(vgakit_pil_python ${candidate})
    endif()
  endif()
endforeach()
if(NOT vgakit_pil_python)
  message(WARNING "no python3 with Pillow (python3-pil): the GIF decoding tests skip")
endif()
