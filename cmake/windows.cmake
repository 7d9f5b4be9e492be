# The Windows build (the windows preset, cmake/mingw-w64-x86_64.cmake):
# digitloom.exe, the window, and digitloom.scr, the screen saver, over the
# same page, pattern, timing, raster and driver as elsewhere, with the
# display's Win32 backend. Linked statically, so that they need only the
# DLLs every Windows has (GDI32, KERNEL32, USER32, WINMM, msvcrt); each with
# the icon and version information of packaging/windows/digitloom.rc.in.
# `make windows` builds the zip a Windows user downloads (windows_zip).
enable_language(RC)

# The display: the keys, the refresh passes and the shared page as on X,
# with the Win32 window, its pass loop's clock and the console's end
# requests.
digitloom_library(digitloom_display display
  SOURCES src/display/shared_page.cpp src/display/keys.cpp src/display/refresh.cpp
  src/display/end_signals_win32.cpp src/display/pass_loop_win32.cpp src/display/pass_route.cpp
  src/display/win32_keys.cpp src/display/win32_surface.cpp src/display/win32_placement.cpp
  src/display/win32_window.cpp
  src/display/display_win32.cpp
  PRIVATE_HEADERS end_signals.h pass_loop.h pass_route.h win32_keys.h win32_placement.h
  win32_surface.h)
target_link_libraries(digitloom_display PUBLIC digitloom_page digitloom_raster
                                        PRIVATE digitloom_timing gdi32 user32)

digitloom_library(digitloom_driver driver SOURCES src/driver/driver.cpp)
target_link_libraries(digitloom_driver PUBLIC digitloom_display PRIVATE digitloom_pattern
                                                                    digitloom_timing)
# The frame rate and the pass rate on exit (the windows-count preset, for
# bench/wine-cost).
if(DIGITLOOM_COUNT_FRAMES)
  target_compile_definitions(digitloom_driver PRIVATE DIGITLOOM_COUNT_FRAMES)
  target_compile_definitions(digitloom_display PRIVATE DIGITLOOM_COUNT_FRAMES)
endif()

digitloom_library(digitloom_scr scr SOURCES src/scr/arguments.cpp)

# The icon: the PNGs make_icons cuts (src/icon), built and run natively in a
# build of this project for the machine building (build/windows/host), put
# together into an .ico by make_ico.
include(ExternalProject)
set(host ${PROJECT_BINARY_DIR}/host)
set(ico_sizes 16 24 32 48 64 128 256)
set(ico_pngs)
foreach(size ${ico_sizes})
  list(APPEND ico_pngs ${host}/icons/digitloom-${size}.png)
endforeach()
ExternalProject_Add(host_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${host}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${host} --target digitloom_icons make_ico
  BUILD_BYPRODUCTS ${ico_pngs} ${host}/make_ico
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)
set(DIGITLOOM_ICO ${PROJECT_BINARY_DIR}/digitloom.ico)
add_custom_command(OUTPUT ${DIGITLOOM_ICO}
  COMMAND ${host}/make_ico ${DIGITLOOM_ICO} ${ico_pngs}
  DEPENDS host_tools ${ico_pngs}
  COMMENT "Putting the icon's PNGs together into digitloom.ico")
add_custom_target(digitloom_ico DEPENDS ${DIGITLOOM_ICO})

file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE copyright REGEX "^Copyright")

# digitloom_windows_program(target file description SOURCES...)
function(digitloom_windows_program target file description)
  set(DIGITLOOM_FILE_NAME ${file})
  set(DIGITLOOM_FILE_DESCRIPTION ${description})
  set(DIGITLOOM_COPYRIGHT ${copyright})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/digitloom.rc.in
                 ${PROJECT_BINARY_DIR}/${target}.rc @ONLY)
  add_executable(${target} WIN32 ${ARGN} ${PROJECT_BINARY_DIR}/${target}.rc)
  set_source_files_properties(${PROJECT_BINARY_DIR}/${target}.rc PROPERTIES
                              OBJECT_DEPENDS ${DIGITLOOM_ICO})
  add_dependencies(${target} digitloom_ico)
  target_link_libraries(${target} PRIVATE digitloom_driver digitloom_display)
  # Everything but the system's DLLs linked in, and no symbols.
  target_link_options(${target} PRIVATE -static -s)
  digitloom_target(${target})
endfunction()

digitloom_windows_program(digitloom digitloom.exe "digitloom" src/app/main.cpp)
digitloom_windows_program(digitloom-scr digitloom.scr "digitloom screen saver" src/scr/main.cpp)
set_target_properties(digitloom-scr PROPERTIES OUTPUT_NAME digitloom SUFFIX .scr)
target_link_libraries(digitloom-scr PRIVATE digitloom_scr)

# The zip: both programs, the licence and how to run and install them.
set(zip ${PROJECT_BINARY_DIR}/digitloom-${PROJECT_VERSION}-windows-x64.zip)
set(zip_dir ${PROJECT_BINARY_DIR}/zip)
add_custom_command(OUTPUT ${zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${zip_dir}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zip_dir}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:digitloom> $<TARGET_FILE:digitloom-scr> ${zip_dir}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${zip_dir}/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${zip_dir}
  COMMAND ${CMAKE_COMMAND} -E chdir ${zip_dir} ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip
          digitloom.exe digitloom.scr LICENSE.txt README.txt
  DEPENDS digitloom digitloom-scr ${PROJECT_SOURCE_DIR}/LICENSE
          ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
  COMMENT "Packing digitloom-${PROJECT_VERSION}-windows-x64.zip")
add_custom_target(windows_zip ALL DEPENDS ${zip})

# The tests' stand-in for the display settings' preview (tests/windows):
# built here, never shipped.
add_executable(preview_host WIN32 tests/windows/preview_host.cpp)
target_link_options(preview_host PRIVATE -static -s)
digitloom_target(preview_host)

# The tests' check of the window meeting monitors of other scales
# (tests/windows): the program's window in the check's own process.
add_executable(scale_check WIN32 tests/windows/scale_check.cpp)
target_link_libraries(scale_check PRIVATE digitloom_display)
target_link_options(scale_check PRIVATE -static -s)
digitloom_target(scale_check)
