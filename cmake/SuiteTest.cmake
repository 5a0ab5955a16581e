# suite_console_edition(<target> dual|single [PROGRAM])
# Runs <target> as that console: links the edition's form-bound windows (each edition has its
# own forms of the monitor, the table window and the wizard) and, unless it is a console's own
# program whose main chooses, chooses the edition's profile at start.
function(suite_console_edition target edition)
  cmake_parse_arguments(SCE "PROGRAM" "" "" ${ARGN})
  if(NOT SCE_PROGRAM)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/edition_${edition}.cpp)
  endif()
  if(TARGET suite_console_${edition})
    target_link_libraries(${target} PRIVATE suite_console_${edition})
    # Tests reach the forms' widgets through the same generated form headers.
    set_property(TARGET ${target} APPEND PROPERTY AUTOUIC_SEARCH_PATHS
      ${PROJECT_SOURCE_DIR}/console/editions/${edition}axis_forms
      ${PROJECT_SOURCE_DIR}/console/table ${PROJECT_SOURCE_DIR}/console/wizard
      ${PROJECT_SOURCE_DIR}/console/core)
  endif()
endfunction()

# suite_test(<name> SOURCES <files...> LIBS <targets...> [EDITION dual|single] [ARGS <args...>])
# One Qt Test program, registered with CTest, run offscreen in its own temporary working
# directory so that no test touches the user's files or settings. EDITION chooses the console
# profile the program runs with, as that console's main does; a test that builds console
# windows or reads the profile without one stops at the first read. ARGS are passed to the
# program when CTest runs it.
function(suite_test name)
  cmake_parse_arguments(ST "" "TIMEOUT;EDITION" "SOURCES;LIBS;ARGS" ${ARGN})
  add_executable(${name} ${ST_SOURCES})
  target_link_libraries(${name} PRIVATE Qt5::Test ${ST_LIBS})
  if(ST_EDITION)
    suite_console_edition(${name} ${ST_EDITION})
  elseif("suite_console" IN_LIST ST_LIBS AND TARGET suite_console_dual)
    # The console library links only with one edition's form-bound windows; a test that
    # chooses no profile gets the two-axis ones and still no profile.
    target_link_libraries(${name} PRIVATE suite_console_dual)
  endif()
  target_compile_definitions(${name} PRIVATE
    SUITE_RUN_DIR="${SUITE_RUN_DIR}" SUITE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set(work ${CMAKE_BINARY_DIR}/testwork/${name})
  # Own temporary folder: local socket files live there, so hubs started by tests running at
  # the same time never share a socket name.
  file(MAKE_DIRECTORY ${work} ${work}/tmp)
  add_test(NAME ${name} COMMAND ${name} ${ST_ARGS} WORKING_DIRECTORY ${work})
  if(NOT ST_TIMEOUT)
    set(ST_TIMEOUT 300)
  endif()
  # Qt Test's own watchdog (300 s a function by default) may not end a slow end-to-end row
  # before CTest's limit does: CTest's limit is the one that holds.
  math(EXPR function_ms "${ST_TIMEOUT} * 1000")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ST_TIMEOUT}
    ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=${function_ms};QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${work}/config;HOME=${work}/home;TMPDIR=${work}/tmp")
endfunction()
