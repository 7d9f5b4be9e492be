# The layer check run on a fixture (fixture/, a src/ in miniature) whose
# faults are known: it must fail and name each of them (an include from a
# folder above or beside, one written relative to the file, a project header
# in angle brackets, a folder with no layer), and none of the includes that
# are allowed (a lower layer, the folder's own, system headers, a
# commented-out include).
#
#   cmake -DCHECK=<cmake/check_layers.cmake> -P check_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../support/expect_faults.cmake)
expect_faults(
  CHECK ${CHECK}
  ARGS -DSOURCE_DIR=${CMAKE_CURRENT_LIST_DIR}/fixture
  MATCHING "no layer|is not below|relative to the file|angle brackets"
  EXPECTED
    "driver/driver.cpp: includes \"driver.h\", relative to the file"
    "driver/driver.cpp: includes \"../display/keys.h\", relative to the file"
    "driver/driver.cpp: includes \"./driver.h\", relative to the file"
    "extra/: a folder with no layer (cmake/check_layers.cmake)"
    "page/page.cpp: includes \"driver/driver.h\", and driver is not below page"
    "page/page.h: includes \"display/window.h\", and display is not below page"
    "pattern/pattern.cpp: includes \"timing/pacer.h\", and timing is not below pattern"
    "render/main.cpp: includes \"saver/options.h\", and saver is not below render"
    "saver/main.cpp: includes <saver/options.h>, a project header in angle brackets"
    "saver/main.cpp: includes <raster/layout.h>, a project header in angle brackets")
