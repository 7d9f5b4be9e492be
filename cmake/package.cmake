# The Debian package: CPack's DEB generator over this project's install
# rules, installing under /usr. Built by `make package` in its own folder
# (the package preset: optimised, no tests) as
# build/package/digitloom_VERSION_ARCH.deb.

# The release is named in three places besides project(): the changelog's
# latest entry, the AppStream metadata's latest release and the manual pages'
# headers. A release that misses one stops here.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog latest LIMIT_COUNT 1)
file(READ ${PROJECT_SOURCE_DIR}/docs/io.github.digitloom.digitloom.metainfo.xml metainfo)
file(GLOB manual_pages ${PROJECT_SOURCE_DIR}/docs/*.6)
string(REPLACE "." "\\." version_pattern ${PROJECT_VERSION})
if(NOT latest MATCHES "^digitloom \\(${version_pattern}\\) ")
  message(FATAL_ERROR "packaging/changelog: the latest entry is not for ${PROJECT_VERSION}")
endif()
if(NOT metainfo MATCHES "<release version=\"${version_pattern}\"")
  message(FATAL_ERROR "docs/*.metainfo.xml: the first release is not ${PROJECT_VERSION}")
endif()
foreach(page ${manual_pages})
  file(STRINGS ${page} header LIMIT_COUNT 1)
  if(NOT header MATCHES "\"digitloom ${version_pattern}\"")
    message(FATAL_ERROR "${page}: its .TH line does not name digitloom ${PROJECT_VERSION}")
  endif()
endforeach()

# The package's Maintainer is whoever builds it: the project publishes no
# package and has no address of its own to put there. As Debian's own tools
# (dch) find the person: DEBFULLNAME and DEBEMAIL (or EMAIL; DEBEMAIL may be
# "Name <address>"), else git's user.name and user.email, else the login
# name at this host. The changelog's sign-off names the same person.
function(digitloom_package_maintainer out)
  set(name "$ENV{DEBFULLNAME}")
  set(address "$ENV{DEBEMAIL}")
  if(address MATCHES "^(.*[^ ]) *<(.+)>$")
    if(name STREQUAL "")
      set(name "${CMAKE_MATCH_1}")
    endif()
    set(address "${CMAKE_MATCH_2}")
  endif()
  if(address STREQUAL "")
    set(address "$ENV{EMAIL}")
  endif()
  find_program(GIT_COMMAND git)
  foreach(field name address)
    if(${field} STREQUAL "" AND GIT_COMMAND)
      set(key user.name)
      if(field STREQUAL "address")
        set(key user.email)
      endif()
      execute_process(COMMAND ${GIT_COMMAND} -C ${PROJECT_SOURCE_DIR} config ${key}
                      OUTPUT_VARIABLE ${field} OUTPUT_STRIP_TRAILING_WHITESPACE
                      ERROR_QUIET)
    endif()
  endforeach()
  set(login "$ENV{LOGNAME}")
  if(login STREQUAL "")
    set(login "$ENV{USER}")
  endif()
  if(name STREQUAL "")
    set(name "${login}")
  endif()
  if(address STREQUAL "")
    cmake_host_system_information(RESULT host QUERY FQDN)
    set(address "${login}@${host}")
  endif()
  set(${out} "${name} <${address}>" PARENT_SCOPE)
endfunction()
digitloom_package_maintainer(DIGITLOOM_PACKAGE_MAINTAINER)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/packaging/changelog
               @ONLY)

# The package's time stamps (its files', its members') are the latest
# changelog entry's date, so that the same tree makes the same package. CPack
# reads SOURCE_DATE_EPOCH while it packs, so it is set in CPack's own run.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog signoff REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- .*  " "" release_date "${signoff}")
execute_process(COMMAND date --utc --date "${release_date}" +%s
                OUTPUT_VARIABLE release_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_project.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${release_epoch})
endif()
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME digitloom)
set(CPACK_PACKAGE_VENDOR "The digitloom authors")
set(CPACK_PACKAGE_CONTACT "${DIGITLOOM_PACKAGE_MAINTAINER}")
# Under /usr, whatever prefix the build was configured with. Staged through
# DESTDIR, so that install code sees the prefix as installed, as a path that
# it writes into a file must, rather than CPack's own folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-running generative animation of digit-driven segments")
# Lines that start with a space are shown as they are. No semicolons: CPack
# splits the text into lines as a CMake list.
set(CPACK_PACKAGE_DESCRIPTION
"digitloom keeps stamping a drifting lattice of tiny segments, one to three
pixels long, whose positions, extents and colours come from the decimal
digits of a running product of four counting wheels. Nothing is ever erased,
so the picture thickens as it runs, while a teal palette turns through it and
recolours everything already drawn. It is the same on every run.
.
This package holds:
 * digitloom: the animation in an 800 x 600 window, or full screen,
 * digitloom-saver: the animation as a screen saver, for xscreensaver,
   mate-screensaver and xsecurelock,
 * digitloom-render: any moment of it as a PNG still, an animated GIF,
   a video (WebM or MP4) or a sequence of PNGs.
.
The same animation runs in a web page, which is built from the source and is
not part of this package.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # digitloom_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: from the shared libraries that the binaries link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs that run digitloom-saver.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver, mate-screensaver, xsecurelock")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Folders that the install rules make are 0755 whatever the umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
