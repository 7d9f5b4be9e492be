# The check that every file or folder the docs and the comments name exists,
# so that a rename or a move cannot leave a dangling name behind. Run by ctest
# (the Paths tests):
#
#   cmake -DROOT=<the repository> -P cmake/check_paths.cmake
#
# What it reads: README.md and docs/*.md whole; the comments of the sources,
# tests, benchmarks, scripts and build files (after // in C++ and
# JavaScript, lines opening with # or * elsewhere). What counts as a path:
#   - one from the top of the repository: src/..., tests/..., bench/...,
#     docs/..., cmake/..., scripts/..., packaging/..., web/..., .ci/...,
#     a file or a folder (with its closing /);
#   - a file of a folder of src/ named as the includes name it, such as
#     raster/layout.h, or raster/scaled.* for the header and its source.
# A * stands for any characters, and at least one file must match. Folders
# named fixture hold the checks' own fixtures, faults on purpose, and are
# not read.
#
# Each dangling name is one line naming the file, its line and the path; the
# script ends with an error when there is any.

get_filename_component(ROOT "${ROOT}" ABSOLUTE)
if(NOT IS_DIRECTORY "${ROOT}")
  message(FATAL_ERROR "check_paths: ROOT '${ROOT}' is not a folder")
endif()

# The folders of src/, as the includes name them.
set(src_folders "")
file(GLOB entries LIST_DIRECTORIES true RELATIVE "${ROOT}/src" "${ROOT}/src/*")
foreach(entry ${entries})
  if(IS_DIRECTORY "${ROOT}/src/${entry}")
    list(APPEND src_folders "${entry}")
  endif()
endforeach()
list(JOIN src_folders "|" src_alternatives)

set(top "(src|tests|bench|docs|cmake|scripts|packaging|web|\\.ci)/[A-Za-z0-9_.*/+-]*")
set(short "(${src_alternatives})/[A-Za-z0-9_+-]+\\.[A-Za-z*]+")
# A path starts a word: not inside a longer path, a URL or a name.
set(before "(^|[^A-Za-z0-9_./~:-])")

file(GLOB docs RELATIVE "${ROOT}" "${ROOT}/README.md" "${ROOT}/docs/*.md")
file(GLOB_RECURSE sources RELATIVE "${ROOT}"
     "${ROOT}/src/*" "${ROOT}/tests/*" "${ROOT}/bench/*" "${ROOT}/cmake/*"
     "${ROOT}/scripts/*" "${ROOT}/web/*" "${ROOT}/packaging/*" "${ROOT}/.ci/*")
list(APPEND sources Makefile CMakeLists.txt)
list(FILTER sources EXCLUDE REGEX "(^|/)fixture/")
list(FILTER sources INCLUDE REGEX
     "(\\.(h|cpp|in|cmake|js|mjs|py|sh)|CMakeLists\\.txt|Makefile|^bench/[a-z-]+|^scripts/[a-z-]+|^\\.ci/[a-z]+|packaging/bash-completion.*)$")
list(SORT docs)
list(SORT sources)

# Whether `path`, as named in `file`, names something that exists.
function(path_exists path file result)
  string(REGEX REPLACE "[.,:;)]+$" "" path "${path}")
  get_filename_component(here "${ROOT}/${file}" DIRECTORY)
  foreach(base "${ROOT}" "${ROOT}/src" "${here}")
    if(path MATCHES "\\*")
      file(GLOB matches "${base}/${path}")
      if(matches)
        set(${result} TRUE PARENT_SCOPE)
        return()
      endif()
    elseif(EXISTS "${base}/${path}")
      set(${result} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${result} FALSE PARENT_SCOPE)
endfunction()

set(faults 0)
foreach(file ${docs} ${sources})
  if(IS_DIRECTORY "${ROOT}/${file}" OR NOT EXISTS "${ROOT}/${file}")
    continue()
  endif()
  file(STRINGS "${ROOT}/${file}" lines)
  # Its comments: after // or a leading * in C++ and JavaScript, after #
  # elsewhere; a doc is read whole.
  set(comment "(^[ \t]*#|[ \t]#[ \t])(.*)$")
  if(file MATCHES "\\.(h|cpp|js|mjs)$")
    set(comment "(//|^[ \t]*\\*)(.*)$")
  endif()
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(file MATCHES "\\.md$")
      set(text "${line}")
    elseif(line MATCHES "^[ \t]*#(include|!)" OR NOT line MATCHES "${comment}")
      continue()
    else()
      set(text "${CMAKE_MATCH_2}")
    endif()
    # Brackets would hold a list's elements together.
    string(REGEX REPLACE "[][]" " " text "${text}")
    string(REGEX MATCHALL "${before}(${top}|${short})" found "${text}")
    foreach(match ${found})
      string(REGEX REPLACE "^[^A-Za-z.]" "" path "${match}")
      path_exists("${path}" "${file}" exists)
      if(NOT exists)
        string(REGEX REPLACE "[.,:;)]+$" "" path "${path}")
        message("${file}:${number}: names ${path}, which does not exist")
        math(EXPR faults "${faults} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} dangling path(s) in the docs and comments")
endif()
