# Run after a test program is built: lists its tests and writes OUT, a CTest file with one test per suite
# (NAME.SUITE running EXE --gtest_filter=SUITE.*). One process per suite instead of one per test: starting a
# sanitizer build of a test program costs about a second of CPU. A suite named in SPLIT runs one entry per test
# instead (NAME.SUITE.TEST), so that a suite of long tests spreads over the cores. COSTS gives ctest a start order
# where it has no figures of its own: ENTRY=SECONDS (e.g. maps.Map2DDrawing=300), the longest start first. An
# entry whose name matches a regular expression of SLOW gets the label "slow" (ctest -LE slow leaves it out).
# Inputs: EXE, OUT, NAME, WORKDIR, TIMEOUT, ENVIRONMENT, SPLIT, COSTS and SLOW (comma-separated).
cmake_policy(SET CMP0057 NEW)
execute_process(COMMAND "${EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKDIR}" OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${result}):\n${errors}")
endif()
string(REPLACE "," ";" split "${SPLIT}")
string(REPLACE "," ";" costs "${COSTS}")
string(REPLACE "," ";" slow "${SLOW}")

function(add_entry name filter)
  set(labels "")
  foreach(pattern ${slow})
    if("${NAME}.${name}" MATCHES "${pattern}")
      set(labels " LABELS slow")
    endif()
  endforeach()
  set(cost "")
  foreach(pair ${costs})
    string(FIND "${pair}" "=" at)
    string(SUBSTRING "${pair}" 0 ${at} entry)
    if(entry STREQUAL "${NAME}.${name}")
      math(EXPR at "${at} + 1")
      string(SUBSTRING "${pair}" ${at} -1 seconds)
      set(cost " COST ${seconds}")
    endif()
  endforeach()
  string(APPEND content "add_test([=[${NAME}.${name}]=] [=[${EXE}]=] [=[--gtest_filter=${filter}]=])\n")
  string(APPEND content "set_tests_properties([=[${NAME}.${name}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKDIR}]=] "
                        "TIMEOUT ${TIMEOUT} SKIP_RETURN_CODE 77 ENVIRONMENT [=[${ENVIRONMENT}]=]${cost}${labels})\n")
  set(content "${content}" PARENT_SCOPE)
endfunction()

string(REPLACE "\n" ";" lines "${listing}")
set(content "")
set(suite "")
foreach(line ${lines})
  # Suite lines start in the first column ("Suite." or "Prefix/Suite.  # TypeParam = ..."); test lines are
  # indented ("  Test" or "  Test/0  # GetParam() = ...").
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite IN_LIST split)
      add_entry("${suite}" "${suite}.*")
    endif()
  elseif(suite IN_LIST split AND line MATCHES "^  ([A-Za-z0-9_/]+)")
    add_entry("${suite}.${CMAKE_MATCH_1}" "${suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()
file(WRITE "${OUT}" "${content}")
