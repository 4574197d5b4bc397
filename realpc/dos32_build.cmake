# The 32-bit programs as DOS programs: the same sources compiled by Debian's g++ for a 386
# (-m32, the C++ library's headers from g++-multilib, no C++ library linked), on the kit's DOS
# extender and DPMI host (realpc/extender/, realpc/dpmi/), linked by ld with
# realpc/extender/com32.ld into .COM files in build/PRESET/realpc/.
#
# The compiler is g++ by name, never the project's compiler: a build made with clang or with
# sanitizer flags still builds these with g++ and only these flags. The include path shows the
# platform API, the 32-bit libraries and realpc/, nothing of the emulated PC or the host.
#
#   vgakit_dos32_library(NAME SOURCE...)        an archive of the library NAME's DOS objects
#   vgakit_dos32_program(NAME DOSNAME SOURCE... [LIBRARIES NAME...])
#                                               DOSNAME.COM, and an archive of the program's own
#                                               objects, which test builds link with ports of
#                                               their own (vgakit_dos32_link)
#   vgakit_dos32_test_build(NAME DOSNAME SOURCE...)
#                                               DOSNAME.COM: the program NAME with the sources
#                                               given in front (ports of a test's own)
#   vgakit_dos32_link(DOSNAME OBJECTS file... ARCHIVES file... DEPENDS target...)
#
# Every other program gets its DOS build at the end of the configuration
# (realpc/dos_programs.cmake).
set(VGAKIT_DOS32 OFF)
if(NOT EMSCRIPTEN AND VGAKIT_DOS_GXX AND VGAKIT_DOS_LD AND VGAKIT_DOS_OBJCOPY AND VGAKIT_DOS_AR)
  # g++-multilib: without it <cstdint> does not compile under -m32.
  file(WRITE ${CMAKE_BINARY_DIR}/dos32_check.cpp "#include <cstdint>\n")
  execute_process(COMMAND ${VGAKIT_DOS_GXX} -m32 -fsyntax-only ${CMAKE_BINARY_DIR}/dos32_check.cpp
                  OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE no_multilib)
  if(no_multilib)
    message(STATUS "DOS builds: g++ -m32 cannot compile <cstdint> (g++-multilib), the 32-bit DOS programs are not built")
  else()
    set(VGAKIT_DOS32 ON)
  endif()
endif()

set(VGAKIT_DOS32_RUNTIME ${CMAKE_BINARY_DIR}/realpc/extender/libdos32.a)
set(VGAKIT_DOS32_SCRIPT ${CMAKE_SOURCE_DIR}/realpc/extender/com32.ld)

if(VGAKIT_DOS32)
  set(dos32_include ${CMAKE_BINARY_DIR}/dos32_include)
  file(MAKE_DIRECTORY ${dos32_include})
  foreach(folder platform gfx32 kbd32 clipdemo32 realpc)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${dos32_include}/${folder} SYMBOLIC)
  endforeach()
  execute_process(COMMAND ${VGAKIT_DOS_GXX} -m32 -print-libgcc-file-name
                  OUTPUT_VARIABLE VGAKIT_DOS32_LIBGCC OUTPUT_STRIP_TRAILING_WHITESPACE)
  # -march=i386: code for a 386; -mno-80387: no floating point instruction, a computation that
  # needs one fails to link. -ffreestanding: nothing of a hosted C library is assumed.
  set(VGAKIT_DOS32_FLAGS -m32 -march=i386 -mno-80387 -Os -std=c++20 -ffreestanding -fno-exceptions
      -fno-rtti -fno-pic -fno-stack-protector -fno-asynchronous-unwind-tables -fno-threadsafe-statics
      -mpreferred-stack-boundary=2 -Wall -Wextra -I${dos32_include})
endif()

function(vgakit_dos32_library name)
  if(NOT VGAKIT_DOS32)
    return()
  endif()
  vgakit_dos_objects(objects 32 ${ARGN})
  vgakit_dos_archive(dos32_lib_${name} ${CMAKE_CURRENT_BINARY_DIR}/dos32/lib${name}.a ${objects})
  set_property(GLOBAL PROPERTY vgakit_dos_archive_${name} ${CMAKE_CURRENT_BINARY_DIR}/dos32/lib${name}.a)
endfunction()

# The archives of the libraries named, in link order, and their targets.
function(vgakit_dos32_library_archives archives targets)
  set(found)
  set(names)
  foreach(library ${ARGN})
    get_property(archive GLOBAL PROPERTY vgakit_dos_archive_${library})
    if(NOT archive)
      message(FATAL_ERROR "vgakit_dos32: no DOS build of the library ${library}")
    endif()
    list(APPEND found ${archive})
    list(APPEND names dos32_lib_${library})
  endforeach()
  set(${archives} ${found} PARENT_SCOPE)
  set(${targets} ${names} PARENT_SCOPE)
endfunction()

# Links DOSNAME.COM (with DOSNAME.map beside it): the objects, then the archives, then the
# extender and host, then libgcc (which the compiler may call for wide arithmetic).
function(vgakit_dos32_link dos_name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "OBJECTS;ARCHIVES;DEPENDS")
  vgakit_dos_claim_name(${dos_name})
  set(elf ${VGAKIT_DOS_PROGRAM_DIR}/${dos_name}.elf)
  set(com ${VGAKIT_DOS_PROGRAM_DIR}/${dos_name}.COM)
  add_custom_command(OUTPUT ${com}
    COMMAND ${VGAKIT_DOS_LD} -m elf_i386 -nostdlib --no-warn-rwx-segments -u _start
            -T ${VGAKIT_DOS32_SCRIPT} -Map ${VGAKIT_DOS_PROGRAM_DIR}/${dos_name}.map -o ${elf}
            ${arg_OBJECTS} --start-group ${arg_ARCHIVES} ${VGAKIT_DOS32_RUNTIME} --end-group
            ${VGAKIT_DOS32_LIBGCC}
    COMMAND ${VGAKIT_DOS_OBJCOPY} -O binary ${elf} ${com}
    DEPENDS ${arg_OBJECTS} ${arg_ARCHIVES} ${VGAKIT_DOS32_RUNTIME} ${VGAKIT_DOS32_SCRIPT}
    COMMENT "ld + objcopy (DOS): ${dos_name}.COM"
    VERBATIM)
  add_custom_target(dos32_${dos_name} ALL DEPENDS ${com})
  add_dependencies(dos32_${dos_name} dos32_runtime ${arg_DEPENDS})
  vgakit_dos_wait_for_objects(dos32_${dos_name} ${arg_OBJECTS})
  set_property(GLOBAL APPEND PROPERTY vgakit_dos32_programs dos32_${dos_name})
endfunction()

function(vgakit_dos32_program name dos_name)
  if(NOT VGAKIT_DOS32)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "LIBRARIES")
  vgakit_dos_objects(objects 32 ${arg_UNPARSED_ARGUMENTS})
  set(program_archive ${CMAKE_CURRENT_BINARY_DIR}/dos32/lib${name}_program.a)
  vgakit_dos_archive(dos32_program_${name} ${program_archive} ${objects})
  vgakit_dos32_library_archives(archives targets ${arg_LIBRARIES})
  vgakit_dos32_link(${dos_name} ARCHIVES ${program_archive} ${archives}
                    DEPENDS dos32_program_${name} ${targets})
  set_property(GLOBAL PROPERTY vgakit_dos_archive_${name}_program ${program_archive})
  set_property(GLOBAL PROPERTY vgakit_dos32_libraries_${name} ${arg_LIBRARIES})
  vgakit_dos_program_is(${name} ${dos_name} dos32_${dos_name})
endfunction()

# A program whose DOS build is made at the end of the configuration has its test builds made
# there too, after it (deferred calls run in the order they were asked for).
function(vgakit_dos32_test_build name dos_name)
  if(NOT VGAKIT_DOS32)
    return()
  endif()
  set(sources)
  foreach(source ${ARGN})
    get_filename_component(source ${source} ABSOLUTE)
    list(APPEND sources ${source})
  endforeach()
  get_property(program_archive GLOBAL PROPERTY vgakit_dos_archive_${name}_program)
  get_property(libraries GLOBAL PROPERTY vgakit_dos32_libraries_${name})
  if(NOT program_archive)
    get_property(deferred GLOBAL PROPERTY vgakit_dos32_deferring)
    if(deferred OR NOT TARGET ${name})
      message(FATAL_ERROR "vgakit_dos32_test_build: no DOS build of the program ${name}")
    endif()
    # A deferred call reads its arguments' variables when it runs: the values go in now.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL vgakit_dos32_test_build [[${name}]] [[${dos_name}]] [[${sources}]])")
    return()
  endif()
  vgakit_dos_objects(objects 32 ${sources})
  vgakit_dos32_library_archives(archives targets ${libraries})
  vgakit_dos32_link(${dos_name} OBJECTS ${objects} ARCHIVES ${program_archive} ${archives}
                    DEPENDS dos32_program_${name} ${targets})
endfunction()
