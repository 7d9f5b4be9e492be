# Compiler and linker flags from dpkg-buildflags, as Debian builds its own
# packages: hardening (-fstack-protector-strong, _FORTIFY_SOURCE, -Wformat
# -Werror=format-security, relro and, with hardening=+all, bindnow) and the
# source folder mapped to "." in file names. Used by the package preset
# (DIGITLOOM_DPKG_BUILDFLAGS); DEB_BUILD_MAINT_OPTIONS and DEB_*FLAGS_APPEND
# in the environment change them as they do for any Debian package.
#
# The build folder is mapped too, last so that it wins wherever it lies
# inside the source: the binaries' build ids, taken before stripping over
# their debug information, then do not depend on where they were built.
find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
if(NOT DEFINED ENV{DEB_BUILD_MAINT_OPTIONS})
  set(ENV{DEB_BUILD_MAINT_OPTIONS} "hardening=+all")
endif()

function(digitloom_dpkg_buildflag name out)
  execute_process(COMMAND ${DPKG_BUILDFLAGS} --get ${name}
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

digitloom_dpkg_buildflag(CPPFLAGS cppflags)
digitloom_dpkg_buildflag(CXXFLAGS cxxflags)
digitloom_dpkg_buildflag(LDFLAGS ldflags)
# CMake takes no CPPFLAGS: they go in front of the C++ flags, as debhelper
# passes them.
set(CMAKE_CXX_FLAGS "${cppflags} ${cxxflags} -ffile-prefix-map=${PROJECT_BINARY_DIR}=build")
set(CMAKE_EXE_LINKER_FLAGS "${ldflags}")
message(STATUS "dpkg-buildflags: ${CMAKE_CXX_FLAGS}; linking with ${CMAKE_EXE_LINKER_FLAGS}")
