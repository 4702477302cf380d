# Cross build for 64-bit Windows with the MinGW-w64 compiler of the posix
# thread model (std::thread and friends need it):
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The tests then run under Wine when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TALM_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TALM_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALM_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TALM_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TALM_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest starts the test programs through Wine.
find_program(TALM_WINE NAMES wine wine64)
if(TALM_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TALM_WINE})
endif()
