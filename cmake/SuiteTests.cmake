# Run after a test program is built: lists its tests and writes OUT, a CTest file with one test per suite
# (NAME.SUITE running EXE --gtest_filter=SUITE.*). One process per suite instead of one per test: starting a
# sanitizer build of a test program costs about a second of CPU.
# Inputs: EXE, OUT, NAME, WORKDIR, TIMEOUT, ENVIRONMENT.
execute_process(COMMAND "${EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKDIR}" OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${result}):\n${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
foreach(line ${lines})
  # Suite lines start in the first column ("Suite." or "Prefix/Suite.  # TypeParam = ..."); test lines are indented.
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND content "add_test([=[${NAME}.${suite}]=] [=[${EXE}]=] [=[--gtest_filter=${suite}.*]=])\n")
    string(APPEND content "set_tests_properties([=[${NAME}.${suite}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKDIR}]=] "
                          "TIMEOUT ${TIMEOUT} ENVIRONMENT [=[${ENVIRONMENT}]=])\n")
  endif()
endforeach()
file(WRITE "${OUT}" "${content}")
