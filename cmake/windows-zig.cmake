# Cross-build for Windows x64 (CPython 3.12 from python.org) with Zig's clang, from Linux.
# scripts/build-windows.sh passes everything this file reads; by hand:
#   KELVANE_ZIG=/path/to/zig KELVANE_WINE=wine cmake -S . -B build-win/cmake \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/windows-zig.cmake -DPython_EXECUTABLE=<cp312>/python.exe \
#     -DPython_INCLUDE_DIR=<headers> -DPython_LIBRARY=<python312.lib>
# The target is x86_64-windows-gnu: clang with the mingw-w64 headers, libc++ linked statically,
# the Universal C Runtime (the interpreter's own C library) for the C functions.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(_kelvane_wrappers ${CMAKE_CURRENT_LIST_DIR}/windows)
set(CMAKE_CXX_COMPILER ${_kelvane_wrappers}/zig-c++)
set(CMAKE_AR ${_kelvane_wrappers}/zig-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_kelvane_wrappers}/zig-ranlib CACHE FILEPATH "")

# The Windows interpreter answers FindPython's questions (its version, its module suffix)
# through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${_kelvane_wrappers}/wine-run)
# CMake reads the policy default before this file: pass -DCMAKE_POLICY_DEFAULT_CMP0190=NEW too.
set(PYBIND11_USE_CROSSCOMPILING ON CACHE BOOL "")

# Libraries and headers come from the paths given, never from the Linux system.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
