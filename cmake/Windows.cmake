# The Windows build (cmake/windows/MinGW.cmake, as scripts/windows.sh configures it): what differs
# from the Linux build in how the binaries are compiled and linked.
#   - the C and C++ runtimes of MinGW (libgcc, libstdc++, winpthreads) are linked in, so the
#     plug-in and vyx-host.exe need nothing beyond Windows' own DLLs and msvcrt.dll, and unused
#     code is dropped;
#   - zlib, libpng and libjpeg-turbo, which Debian's JUCE takes from the system, come from the
#     static MinGW builds of scripts/windows.sh (VYX_WINDOWS_LIBS).
set (VYX_WINDOWS_LIBS "" CACHE PATH "The static MinGW builds of zlib, libpng and libjpeg-turbo (scripts/windows.sh)")
if (NOT EXISTS "${VYX_WINDOWS_LIBS}/mingw/include/png.h")
    message (FATAL_ERROR "VYX_WINDOWS_LIBS does not hold the MinGW builds of zlib, libpng and libjpeg-turbo: build with scripts/windows.sh.")
endif()

# The framework names its system libraries with MSVC's `#pragma comment (lib)`, which MinGW does not
# read: they are linked below instead.
add_compile_definitions (JUCE_DONT_AUTOLINK_TO_WIN32_LIBRARIES=1)
# Unused code is dropped, as in the Linux build: every function and object in a section of its own.
add_compile_options (-ffunction-sections -fdata-sections)
add_link_options (-static -static-libgcc -static-libstdc++ -Wl,--gc-sections)

add_library (vyx_windows_image_libs INTERFACE)
target_include_directories (vyx_windows_image_libs SYSTEM INTERFACE "${VYX_WINDOWS_LIBS}/mingw/include")
# The framework names zlib as z: found there as well.
target_link_directories (vyx_windows_image_libs INTERFACE "${VYX_WINDOWS_LIBS}/mingw/lib")
target_link_libraries (vyx_windows_image_libs INTERFACE
    "${VYX_WINDOWS_LIBS}/mingw/lib/libpng16.a"
    "${VYX_WINDOWS_LIBS}/mingw/lib/libjpeg.a"
    "${VYX_WINDOWS_LIBS}/mingw/lib/libz.a")

# The system libraries the framework names with MSVC's `#pragma comment (lib)`, which MinGW's
# linker does not read; and SAPI, for the accessibility code.
add_library (vyx_windows_system_libs INTERFACE)
target_link_libraries (vyx_windows_system_libs INTERFACE
    d2d1 d3d11 dcomp dxgi dwrite dbghelp dwmapi dxguid imm32 shlwapi version wininet winmm ws2_32
    comctl32 comdlg32 ole32 oleaut32 uuid gdi32 user32 shell32 advapi32 kernel32 rpcrt4 sapi setupapi)

# vyx_windows_console_program (<target>): the program's entry is wmain (Unicode arguments), as
# with MSVC; MinGW needs telling.
function (vyx_windows_console_program target)
    target_link_options (${target} PRIVATE -municode)
endfunction()

# vyx_windows_version_info (<target> <file name> <description> [<manifest>]): the program's version
# information (cmake/windows/VersionInfo.rc.in), as the plug-in's DLL has it, and its application
# manifest if one is named.
enable_language (RC)
function (vyx_windows_version_info target fileName description)
    set (VYX_FILE_NAME "${fileName}")
    set (VYX_DESCRIPTION "${description}")
    set (VYX_MANIFEST "${ARGN}")
    configure_file ("${PROJECT_SOURCE_DIR}/cmake/windows/VersionInfo.rc.in" "${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc" @ONLY)
    target_sources (${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc")
    if (VYX_MANIFEST)
        set_property (SOURCE "${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc" APPEND PROPERTY OBJECT_DEPENDS "${VYX_MANIFEST}")
    endif()
endfunction()
