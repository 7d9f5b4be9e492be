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

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME digitloom)
set(CPACK_PACKAGE_VENDOR "The digitloom authors")
set(CPACK_PACKAGE_CONTACT "The digitloom authors <digitloom@users.noreply.github.com>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/digitloom/digitloom")
# Under /usr, whatever prefix the build was configured with. Staged through
# DESTDIR, so that install code sees the prefix as installed, as a path that
# it writes into a file must, rather than CPack's own folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "generative animation of digit-driven segments")
set(CPACK_PACKAGE_DESCRIPTION
"digitloom opens an 800 x 600 window and keeps stamping a drifting lattice of
tiny segments, one to three pixels long, whose positions, extents and colours
come from the decimal digits of a running product of four counting wheels.
Nothing is ever erased, so the picture thickens as it runs, while a teal
palette turns through it and recolours everything already drawn.

The animation is the same on every run. digitloom-render writes the picture
of any moment as a PNG still, an animated GIF or a sequence of PNGs.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # digitloom_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: from the shared libraries that the binaries link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Folders that the install rules make are 0755 whatever the umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
