# add_vgakit_program_test(NAME SOURCE...): the program NAME's own test, a GoogleTest executable
# beside the program in its folder. Its sources include tests/support/test_support.h, which runs
# the program as a process and reads back its captured frames, and find the program at
# PROGRAM_PATH; ctest names its cases NAME.SUITE.CASE. Only where the tests are built: the
# release and web builds leave it out.
function(add_vgakit_program_test name)
  if(NOT VGAKIT_TESTS OR EMSCRIPTEN)
    return()
  endif()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  add_executable(${name}_tests ${ARGN})
  target_include_directories(${name}_tests PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name}_tests PRIVATE test_support GTest::gtest_main)
  target_compile_definitions(${name}_tests PRIVATE PROGRAM_PATH="$<TARGET_FILE:${name}>")
  add_dependencies(${name}_tests ${name})
  gtest_discover_tests(${name}_tests TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60)
endfunction()
