# The manual pages read right in man and in the desktop's help viewer: plain
# ASCII, and of the escapes only those both show (a minus, a font change, the
# zero-width \&, a backslash, a comment). Others, such as \(mu for a
# multiplication sign or \~ for a space that does not break, come out there
# as a replacement character or as nothing at all.
#
#   cmake -DMANUALS="a.6;b.6" -P check_manuals.cmake
foreach(page IN LISTS MANUALS)
  file(READ "${page}" text HEX)
  # Two hexadecimal digits a byte: one from 80 up is not ASCII.
  string(REGEX MATCH "^(..)*[89a-f]" before "${text}")
  if(before)
    string(LENGTH "${before}" at)
    math(EXPR at "(${at} - 1) / 2")
    message("${page}: a byte that is not ASCII at offset ${at}")
    set(faults TRUE)
  endif()
  file(STRINGS "${page}" lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(REGEX REPLACE "\\\\(-|f[BIRP]|&|e)" "" rest "${line}")
    string(REGEX REPLACE "\\\\\".*" "" rest "${rest}")
    if(rest MATCHES "\\\\")
      message("${page}:${number}: an escape not every viewer shows: ${line}")
      set(faults TRUE)
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "manual pages with what a viewer cannot show")
endif()
