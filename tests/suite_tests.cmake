# Registers a test program's tests with CTest one suite at a time: a suite's tests share one
# process (and their set-up), and a failing test's name and output still show in the log.
# Screenshot generators (a "Screenshot" in the name) are left to the screenshots target.
#   cmake -D EXE=... -D OUT=... -D WORKDIR=... -D ENV="A=1|B=2" -P suite_tests.cmake
execute_process(COMMAND ${EXE} --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${status}):\n${errors}")
endif()
# Comments (type and value parameters) go; what is left has no list separators or brackets.
string(REGEX REPLACE "  +#[^\n]*" "" listing "${listing}")
string(REGEX REPLACE "[][;]" "_" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(tests_${suite} 0)
    set(shots_${suite} 0)
  elseif(line MATCHES "^  ([^ ]+)$")
    math(EXPR tests_${suite} "${tests_${suite}} + 1")
    if("${suite}.${CMAKE_MATCH_1}" MATCHES "Screenshot")
      math(EXPR shots_${suite} "${shots_${suite}} + 1")
    endif()
  endif()
endforeach()

string(REPLACE "|" ";" environment "${ENV}")
set(script "")
foreach(suite IN LISTS suites)
  if(tests_${suite} EQUAL shots_${suite})
    continue()
  endif()
  set(filter "${suite}.*")
  if(shots_${suite} GREATER 0)
    string(APPEND filter "-*Screenshot*")
  endif()
  string(APPEND script "add_test([==[${suite}]==] [==[${EXE}]==] [==[--gtest_filter=${filter}]==])\n"
         "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]"
         " ENVIRONMENT [==[${environment}]==])\n")
endforeach()
file(WRITE ${OUT} "${script}")
