# Cross-compiles Kalvane for 64-bit Windows with Debian's mingw-w64 (POSIX
# threads) and runs what it builds under Wine:
#
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64.cmake
#
# Programs link statically, so no mingw runtime library has to be found next
# to them. Tests and test discovery run through wine64; set WINEPREFIX and
# WINEDEBUG in the environment (scripts/test-windows does).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

find_program(KALVANE_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(KALVANE_WINE64 NAMES wine64)
if(KALVANE_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KALVANE_WINE64})
endif()
