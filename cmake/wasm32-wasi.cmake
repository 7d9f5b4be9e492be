# Builds for WebAssembly, wasm32-wasi, with Debian's clang and lld, wasi-libc
# and the wasm32 builds of libc++ and libc++abi (scripts/install-deps web).
# The web preset (CMakePresets.json) builds the web page's module with it:
# the top CMakeLists.txt then builds only what the module is made of.
set(CMAKE_SYSTEM_NAME Generic) # CMake 3.25 has no platform file for WASI
set(CMAKE_SYSTEM_PROCESSOR wasm32)

find_program(CMAKE_CXX_COMPILER NAMES clang++ clang++-14 REQUIRED)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# llvm-ar: the WebAssembly linker needs an archive's symbol index, which GNU
# ar cannot write for WebAssembly objects.
find_program(CMAKE_AR NAMES llvm-ar llvm-ar-14 REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib llvm-ranlib-14 REQUIRED)
# The compiler check builds a library, not a program: a program would need a
# start function the module does not have.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# No exceptions, no RTTI, one thread.
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions -fno-rtti -fno-threadsafe-statics")
