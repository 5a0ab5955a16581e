# suite_test(<name> SOURCES <files...> LIBS <targets...> [EDITION dual|single])
# One Qt Test program, registered with CTest, run offscreen in its own temporary working
# directory so that no test touches the user's files or settings. EDITION chooses the console
# profile the program runs with, as that console's main does; a test that builds console
# windows or reads the profile without one stops at the first read.
function(suite_test name)
  cmake_parse_arguments(ST "" "TIMEOUT;EDITION" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ST_SOURCES})
  target_link_libraries(${name} PRIVATE Qt5::Test ${ST_LIBS})
  if(ST_EDITION)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/edition_${ST_EDITION}.cpp)
  endif()
  target_compile_definitions(${name} PRIVATE
    SUITE_RUN_DIR="${SUITE_RUN_DIR}" SUITE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set(work ${CMAKE_BINARY_DIR}/testwork/${name})
  # Own temporary folder: local socket files live there, so hubs started by tests running at
  # the same time never share a socket name.
  file(MAKE_DIRECTORY ${work} ${work}/tmp)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${work})
  if(NOT ST_TIMEOUT)
    set(ST_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ST_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${work}/config;HOME=${work}/home;TMPDIR=${work}/tmp")
endfunction()
