# cmake -DSOURCE_DIR=... -P prepare.cmake: what the browser tests need, made when missing or out
# of date: the npm packages of package-lock.json (puppeteer-core; the browser is the system's
# chromium, so nothing may download one) and the web build's page (the "web" preset, emscripten).
cmake_minimum_required(VERSION 3.25)
set(lock ${SOURCE_DIR}/package-lock.json)
set(installed ${SOURCE_DIR}/node_modules/.package-lock.json)
if(NOT EXISTS ${installed} OR ${lock} IS_NEWER_THAN ${installed})
  message(STATUS "npm ci (puppeteer-core, no browser download)")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env PUPPETEER_SKIP_DOWNLOAD=1
                          npm ci --no-audit --no-fund --loglevel=error
                  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "npm ci failed")
  endif()
endif()
if(NOT EXISTS ${SOURCE_DIR}/build/web/CMakeCache.txt)
  execute_process(COMMAND ${CMAKE_COMMAND} --preset web WORKING_DIRECTORY ${SOURCE_DIR}
                  OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --preset web failed")
  endif()
endif()
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${SOURCE_DIR}/build/web -j ${cores}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the web build failed")
endif()
