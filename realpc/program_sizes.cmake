# cmake -DFOLDER=DIR -P program_sizes.cmake NAME.COM...: the size of each DOS program the kit
# ships, as the build prints it after building them (docs/dos.md quotes these lines).
cmake_minimum_required(VERSION 3.25)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(CMAKE_ARGV${i} MATCHES "\\.COM$")
    file(SIZE ${FOLDER}/${CMAKE_ARGV${i}} bytes)
    message("  ${CMAKE_ARGV${i}}: ${bytes} bytes")
  endif()
endforeach()
