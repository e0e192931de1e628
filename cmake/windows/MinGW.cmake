# Cross-builds the Windows (x86-64) plug-in and vyx-host on Linux with MinGW-w64's g++ (POSIX
# threads, for std::thread), as in the Debian 13 root of scripts/hostroot.sh; scripts/windows.sh
# passes this file. What the build makes runs here under Wine, which CMake uses to run the
# programs it builds (JUCE's VST3 manifest helper among them).
set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR AMD64)

set (CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set (CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set (CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set (CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)

# Headers and libraries come from the MinGW sysroot (and the folders the build names), programs
# from the build machine.
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program (VYX_WINE wine REQUIRED)
set (CMAKE_CROSSCOMPILING_EMULATOR "${VYX_WINE}")
