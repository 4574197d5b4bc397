# The real-mode programs as DOS programs for a real PC (a 386 or later): their unchanged sources
# on realpc/'s implementation of the platform API, compiled by Debian's g++ as 16-bit code and
# linked by ld with realpc/com.ld into .COM files in build/PRESET/realpc/ (VGAKIT_DOS_PROGRAM_DIR).
#
# The compiler is g++ by name, never the project's compiler: a build made with clang or with
# sanitizer flags still builds these with g++ and only these flags. The include path is one
# folder of links that shows platform/, units16/, the real-mode demos' folders, gfx32/vgahw.h and
# realpc/ (for test builds that replace a part of it), nothing of the emulated PC or the host.
#
#   vgakit_dos_objects(VAR 16|32 SOURCE...)
#                                         compiles the sources (relative to the current source
#                                         folder, or absolute) into this folder's dos16/ or
#                                         dos32/ (the 32-bit build's too)
#   vgakit_dos_archive(TARGET ARCHIVE OBJECTS...)
#                                         an archive of DOS objects and the target that makes
#                                         it (the 32-bit build's too)
#   vgakit_dos16_link(DOSNAME OBJECTS file... ARCHIVES file... DEPENDS target...)
#                                         DOSNAME.COM, with DOSNAME.map beside it; the objects
#                                         first, then the archives and the real-mode platform
#   vgakit_dos_claim_name(DOSNAME)        DOSNAME.COM is this folder's (the links claim theirs):
#                                         a second claim of a name stops the configuration
#   vgakit_dos_program_is(NAME DOSNAME TARGET)
#                                         the program NAME's DOS program is DOSNAME.COM, which
#                                         TARGET makes (the 32-bit build's too)
find_program(VGAKIT_DOS_GXX NAMES g++)
find_program(VGAKIT_DOS_LD NAMES ld)
find_program(VGAKIT_DOS_OBJCOPY NAMES objcopy)
find_program(VGAKIT_DOS_AR NAMES ar)
set(VGAKIT_DOS16 OFF)
if(NOT EMSCRIPTEN AND VGAKIT_DOS_GXX AND VGAKIT_DOS_LD AND VGAKIT_DOS_OBJCOPY AND VGAKIT_DOS_AR)
  set(VGAKIT_DOS16 ON)
else()
  message(STATUS "DOS builds: g++ or binutils not found, the real-mode DOS programs are not built")
endif()

set(VGAKIT_DOS_PROGRAM_DIR ${CMAKE_BINARY_DIR}/realpc)
# The real-mode platform and the units, one archive every real-mode DOS program links.
set(VGAKIT_DOS16_PLATFORM ${CMAKE_BINARY_DIR}/realpc/dos16/libdos16.a)

if(VGAKIT_DOS16)
  set(dos16_include ${CMAKE_BINARY_DIR}/dos16_include)
  file(MAKE_DIRECTORY ${dos16_include}/gfx32)
  foreach(folder platform units16 clipdemo16 traildemo16 realpc)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${dos16_include}/${folder} SYMBOLIC)
  endforeach()
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/gfx32/vgahw.h ${dos16_include}/gfx32/vgahw.h SYMBOLIC)
  # -m16 -march=i386: 16-bit code for a 386 (without -march GCC would use SSE). -mno-80387: no
  # floating point instruction either; a computation that needs one fails to link.
  set(VGAKIT_DOS16_FLAGS -m16 -march=i386 -mno-80387 -Os -std=c++20 -ffreestanding
      -fno-exceptions -fno-rtti -fno-pic -fno-stack-protector -fno-asynchronous-unwind-tables
      -fno-threadsafe-statics -mpreferred-stack-boundary=2 -nostdinc++ -Wall -Wextra
      -I${dos16_include})
endif()

# The DOS objects of both builds: BITS 16 compiles with VGAKIT_DOS16_FLAGS into the current
# binary folder's dos16/, 32 with VGAKIT_DOS32_FLAGS into dos32/. A source already compiled there
# for another program is compiled once.
#
# Each object has a target of its own that makes it, and whatever uses the object waits for that
# target (vgakit_dos_wait_for_objects). With make, a rule whose output two targets need is run by
# each of them, and two links in parallel would each compile the object again while the other
# reads it.
function(vgakit_dos_objects var bits)
  set(objects)
  foreach(source ${ARGN})
    get_filename_component(path ${source} ABSOLUTE)
    file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${path})
    string(REPLACE "/" "_" name ${name})
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/dos${bits})
    set(object ${folder}/${name}.o)
    list(APPEND objects ${object})
    get_property(made DIRECTORY PROPERTY vgakit_dos_objects)
    if(object IN_LIST made)
      continue()
    endif()
    set_property(DIRECTORY APPEND PROPERTY vgakit_dos_objects ${object})
    add_custom_command(OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND ${VGAKIT_DOS_GXX} ${VGAKIT_DOS${bits}_FLAGS} -MD -MF ${object}.d -c ${path} -o ${object}
      DEPENDS ${path}
      DEPFILE ${object}.d
      COMMENT "g++ -m${bits} (DOS) ${source}"
      VERBATIM)
    file(RELATIVE_PATH target ${CMAKE_BINARY_DIR} ${object})
    string(REPLACE "/" "_" target dos_object_${target})
    add_custom_target(${target} DEPENDS ${object})
    set_property(GLOBAL PROPERTY vgakit_dos_object_target_${object} ${target})
  endforeach()
  set(${var} ${objects} PARENT_SCOPE)
endfunction()

# TARGET waits for the targets that make the DOS objects given.
function(vgakit_dos_wait_for_objects target)
  foreach(object ${ARGN})
    get_property(maker GLOBAL PROPERTY vgakit_dos_object_target_${object})
    if(NOT maker)
      message(FATAL_ERROR "vgakit_dos: ${object} is no DOS object (vgakit_dos_objects)")
    endif()
    add_dependencies(${target} ${maker})
  endforeach()
endfunction()

function(vgakit_dos_archive target archive)
  add_custom_command(OUTPUT ${archive}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${archive}
    COMMAND ${VGAKIT_DOS_AR} rcs ${archive} ${ARGN}
    DEPENDS ${ARGN}
    COMMENT "ar (DOS) ${archive}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${archive})
  vgakit_dos_wait_for_objects(${target} ${ARGN})
endfunction()

# Every .COM of the build has a name of its own, since all of them land in one folder. The
# owner a claim names is the program of vgakit_dos_program_owner, a variable the caller may set
# (realpc/dos_programs.cmake), else the folder that links it.
function(vgakit_dos_claim_name dos_name)
  if(vgakit_dos_program_owner)
    set(owner "the program ${vgakit_dos_program_owner}")
  else()
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    set(owner "the kit's ${folder}/")
  endif()
  get_property(earlier GLOBAL PROPERTY vgakit_dos_name_owner_${dos_name})
  if(earlier)
    set(advice "rename the program")
    if(vgakit_dos_program_owner AND earlier MATCHES "^the program ")
      set(advice "rename one of them")
    endif()
    # A message beginning with a blank is printed as it is, on one line.
    message(FATAL_ERROR " vgakit: ${earlier} and ${owner} would both make ${dos_name}.COM (a "
            "program's first eight letters, upper case): ${advice}")
  endif()
  set_property(GLOBAL PROPERTY vgakit_dos_name_owner_${dos_name} "${owner}")
endfunction()

function(vgakit_dos_program_is name dos_name target)
  set_property(GLOBAL PROPERTY vgakit_dos_program_${name} ${dos_name})
  set_property(GLOBAL PROPERTY vgakit_dos_program_target_${name} ${target})
endfunction()

# The start-up code comes first in the program (com.ld puts the .startup section at 100h);
# -u _start takes it out of the platform's archive.
function(vgakit_dos16_link dos_name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "OBJECTS;ARCHIVES;DEPENDS")
  vgakit_dos_claim_name(${dos_name})
  set(elf ${VGAKIT_DOS_PROGRAM_DIR}/${dos_name}.elf)
  set(com ${VGAKIT_DOS_PROGRAM_DIR}/${dos_name}.COM)
  set(script ${CMAKE_SOURCE_DIR}/realpc/com.ld)
  add_custom_command(OUTPUT ${com}
    COMMAND ${VGAKIT_DOS_LD} -m elf_i386 -nostdlib --no-warn-rwx-segments -u _start -T ${script}
            -Map ${VGAKIT_DOS_PROGRAM_DIR}/${dos_name}.map -o ${elf} ${arg_OBJECTS}
            --start-group ${arg_ARCHIVES} ${VGAKIT_DOS16_PLATFORM} --end-group
    COMMAND ${VGAKIT_DOS_OBJCOPY} -O binary ${elf} ${com}
    DEPENDS ${arg_OBJECTS} ${arg_ARCHIVES} ${VGAKIT_DOS16_PLATFORM} ${script}
    COMMENT "ld + objcopy (DOS): ${dos_name}.COM"
    VERBATIM)
  add_custom_target(dos16_${dos_name} ALL DEPENDS ${com})
  add_dependencies(dos16_${dos_name} dos16_platform ${arg_DEPENDS})
  vgakit_dos_wait_for_objects(dos16_${dos_name} ${arg_OBJECTS})
endfunction()
