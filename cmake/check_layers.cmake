# The layers of src/, and the check that no folder includes a header from a
# folder above it or beside it: a folder includes its own headers and those
# of folders in lower layers only, each named from src/ in quotes
# ("display/keys.h"), never relative to the file ("../driver/driver.h",
# "keys.h") nor in angle brackets (<saver/options.h>), which would slip past
# the check. Run by ctest (the Layers tests):
#
#   cmake -DSOURCE_DIR=<the src folder> -P cmake/check_layers.cmake
#
# Each fault is one line naming the file and the include, and the script
# ends with an error when there is any. A folder
# missing from the table is a fault too: every folder takes a layer.

# Layer 0 first. Folders of one layer never include each other.
set(layers
  "page"                          # pixels, palette, drawing; no window
  "pattern timing raster cli"     # draws on a page; the frame clock; pixels; command lines
  "display"                       # shows a page and reads keys: SDL, Xlib, Win32
  "driver"                        # the frame loop over the pattern and the display
  "app saver render web icon scr") # the front-ends, wiring the rest together

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
if(NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "check_layers: SOURCE_DIR '${SOURCE_DIR}' is not a folder")
endif()

set(rank 0)
foreach(layer ${layers})
  string(REPLACE " " ";" folders "${layer}")
  foreach(folder ${folders})
    set(layer_of_${folder} ${rank})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

set(faults 0)
file(GLOB folders LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
list(SORT folders)
foreach(folder ${folders})
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/${folder}")
    continue()
  endif()
  if(NOT DEFINED layer_of_${folder})
    message("${folder}/: a folder with no layer (cmake/check_layers.cmake)")
    math(EXPR faults "${faults} + 1")
    continue()
  endif()
  file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.h"
       "${SOURCE_DIR}/${folder}/*.cpp")
  list(SORT files)
  foreach(file ${files})
    get_filename_component(here "${SOURCE_DIR}/${file}" DIRECTORY)
    file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]*)[\">].*$" "\\1;\\2"
             parsed "${line}")
      list(GET parsed 0 quote)
      list(GET parsed 1 header)
      string(REGEX REPLACE "/.*$" "" other "${header}")
      # Every project header is named from src/, in quotes: one written
      # relative to the file or in angle brackets would slip past the layers
      # below, or be taken for a system header.
      if(quote STREQUAL "<")
        if(header MATCHES "/" AND DEFINED layer_of_${other})
          message("${file}: includes <${header}>, a project header in angle brackets")
          math(EXPR faults "${faults} + 1")
        endif()
        continue()
      endif()
      if(header MATCHES "(^|/)\\.\\.?/" OR (NOT header MATCHES "/" AND EXISTS "${here}/${header}"))
        message("${file}: includes \"${header}\", relative to the file")
        math(EXPR faults "${faults} + 1")
        continue()
      endif()
      if(NOT header MATCHES "/" OR other STREQUAL folder)
        continue()
      endif()
      # A folder outside the table (a test's own, say) is no layer of src/.
      if(DEFINED layer_of_${other} AND NOT layer_of_${other} LESS layer_of_${folder})
        message("${file}: includes \"${header}\", and ${other} is not below ${folder}")
        math(EXPR faults "${faults} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) against the layers")
endif()
