# What the layer and path checks' own tests share: a check run on a fixture
# whose faults are known, which must fail and name each of them, in order,
# and nothing else.
#
#   expect_faults(CHECK <script> ARGS -D<VAR>=<fixture> MATCHING <regex>
#                 EXPECTED <line>...)
#
# MATCHING picks the fault lines out of the check's output.
function(expect_faults)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "CHECK;MATCHING" "ARGS;EXPECTED")
  execute_process(COMMAND ${CMAKE_COMMAND} ${arg_ARGS} -P ${arg_CHECK}
                  RESULT_VARIABLE status ERROR_VARIABLE output)
  if(status EQUAL 0)
    message(FATAL_ERROR "the check passed a fixture with faults:\n${output}")
  endif()
  string(REGEX MATCHALL "[^\n]*(${arg_MATCHING})[^\n]*" found "${output}")
  if(NOT found STREQUAL arg_EXPECTED)
    string(REPLACE ";" "\n" expected_lines "${arg_EXPECTED}")
    message(FATAL_ERROR "expected these faults:\n${expected_lines}\nbut the check said:\n${output}")
  endif()
endfunction()
