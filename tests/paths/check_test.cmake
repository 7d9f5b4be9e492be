# The path check run on a fixture (fixture/, a repository in miniature) whose
# dangling paths are known: it must fail and name each of them (in a doc, in
# a C++ comment, in a script's comment), and none of the paths that exist
# (a file, a folder, a header named from src/, a pattern) nor text outside
# the comments or inside a web address.
#
#   cmake -DCHECK=<cmake/check_paths.cmake> -P check_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../support/expect_faults.cmake)
expect_faults(
  CHECK ${CHECK}
  ARGS -DROOT=${CMAKE_CURRENT_LIST_DIR}/fixture
  MATCHING "which does not exist"
  EXPECTED
    "README.md:2: names docs/gone.md, which does not exist"
    "docs/notes.md:2: names tests/unit/scaled_test.cpp, which does not exist"
    "scripts/tool:2: names bench/old-run, which does not exist"
    "src/display/window.h:5: names display/layout.h, which does not exist")
