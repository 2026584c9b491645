# Cross-building for 64-bit Windows with mingw-w64 from Linux:
#   cmake -S . -B build-win -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The posix thread model, because the copy runs on a std::thread of its own
# and the win32 model's libstdc++ has no std::thread in GCC 12.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELDRIX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELDRIX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELDRIX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELDRIX_MINGW_TRIPLE}-windres)

# Libraries and packages come from the target's own tree, never from the
# build machine's /usr (GoogleTest built for the target is named by
# GTest_DIR); programs run at build time are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${VELDRIX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and test discovery run the Windows binaries through wine where it
# is installed.
find_program(VELDRIX_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(VELDRIX_WINE64 NAMES wine64 wine)
if(VELDRIX_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELDRIX_WINE64})
endif()
