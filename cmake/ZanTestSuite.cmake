# A test suite run by another program (node's test runner, Python's
# unittest) registered through cmake/run_test_suite.sh: it passes only when
# every test in it ran and passed, and shows as skipped when a test skipped.
# NODE names a node test file or folder; COMMAND any other command line.
# SERIAL runs it alone (the end-to-end suites start the real program).
function(zan_test_suite name)
  cmake_parse_arguments(ARG "SERIAL" "NODE;TIMEOUT" "COMMAND;LABELS;ENVIRONMENT" ${ARGN})
  if(ARG_NODE)
    set(command node --test --test-reporter=tap "${ARG_NODE}")
  else()
    set(command ${ARG_COMMAND})
  endif()
  add_test(NAME ${name} COMMAND "${PROJECT_SOURCE_DIR}/cmake/run_test_suite.sh" ${command})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 LABELS "${ARG_LABELS}")
  if(ARG_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  endif()
  if(ARG_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
  if(ARG_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
endfunction()
