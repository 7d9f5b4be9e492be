# The manual check run on pages made to hold what a viewer cannot show: it
# must fail and name each fault, and nothing else.
#
#   cmake -DCHECK=<cmake/check_manuals.cmake> -P check_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../support/expect_faults.cmake)
set(here ${CMAKE_CURRENT_LIST_DIR})
expect_faults(
  CHECK ${CHECK}
  ARGS "-DMANUALS=${here}/unshowable.6;${here}/not-ascii.6"
  MATCHING "not every viewer shows|not ASCII"
  EXPECTED
    "${here}/unshowable.6:5: an escape not every viewer shows: A window of 800\\(mu600, every 5\\~ms."
    "${here}/not-ascii.6: a byte that is not ASCII at offset 83")
