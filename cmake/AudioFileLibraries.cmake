# The libraries vyx-host reads and writes audio files with: libsndfile with its codecs (FLAC, Ogg,
# Vorbis, Opus, and MPEG through libmpg123 and libmp3lame), all from static archives, so that the
# shipped binaries need nothing more of a system. One target, vyx_audio_file_libraries, from one
# prefix (include/, lib/*.a): scripts/setup.sh builds the Linux one, scripts/windows.sh the MinGW
# one. An archive the prefix lacks is taken from the system's (Debian 12 ships FLAC's, Ogg's and
# Vorbis's static archives in their -dev packages).
if (WIN32)
    set (_vyx_audio_libs_default "${VYX_WINDOWS_LIBS}/mingw")
else()
    set (_vyx_audio_libs_default "${VYX_CACHE_DIR}/audio-libs/linux")
endif()
set (VYX_AUDIO_LIBS_PREFIX "${_vyx_audio_libs_default}" CACHE PATH
     "The prefix holding the static libsndfile, libmpg123, libmp3lame and libopus (include/, lib/)")

add_library (vyx_audio_file_libraries INTERFACE)

if (NOT EXISTS "${VYX_AUDIO_LIBS_PREFIX}/include/sndfile.h")
    message (FATAL_ERROR "VYX_AUDIO_LIBS_PREFIX (${VYX_AUDIO_LIBS_PREFIX}) holds no libsndfile: run scripts/setup.sh "
                         "(or scripts/windows.sh for the Windows build), which builds it there.")
endif()

# The AddressSanitizer build compiles libsndfile from the source tree scripts/setup.sh keeps, with
# AddressSanitizer and the fuzzer's coverage, so that the fuzz target explores it and catches its
# faults; the codecs it uses stay the system's and the prefix's.
set (VYX_AUDIO_LIBS_SOURCE "${VYX_CACHE_DIR}/audio-libs/libsndfile-source" CACHE PATH "libsndfile's source tree, for the AddressSanitizer build")

function (vyx_add_instrumented_libsndfile)
    foreach (option BUILD_SHARED_LIBS BUILD_PROGRAMS BUILD_EXAMPLES BUILD_TESTING ENABLE_CPACK ENABLE_PACKAGE_CONFIG INSTALL_PKGCONFIG_MODULE)
        set (${option} OFF)
    endforeach()
    foreach (package ALSA Sndio Speex SQLite3)
        set (CMAKE_DISABLE_FIND_PACKAGE_${package} ON)
    endforeach()
    set (CMAKE_POLICY_DEFAULT_CMP0077 NEW) # its options take the values set here
    set (ENABLE_EXTERNAL_LIBS ON)
    set (ENABLE_MPEG ON)
    list (APPEND CMAKE_PREFIX_PATH "${VYX_AUDIO_LIBS_PREFIX}")
    add_subdirectory ("${VYX_AUDIO_LIBS_SOURCE}" "${CMAKE_BINARY_DIR}/libsndfile" EXCLUDE_FROM_ALL)
    # Its own code's undefined behaviour is upstream's to fuzz; here AddressSanitizer's reports count.
    target_compile_options (sndfile PRIVATE -fno-sanitize=undefined -w)
endfunction()

if (VYX_SANITIZERS STREQUAL "address")
    if (NOT EXISTS "${VYX_AUDIO_LIBS_SOURCE}/CMakeLists.txt")
        message (FATAL_ERROR "VYX_AUDIO_LIBS_SOURCE (${VYX_AUDIO_LIBS_SOURCE}) holds no libsndfile source: run scripts/setup.sh.")
    endif()
    vyx_add_instrumented_libsndfile()
    target_include_directories (vyx_audio_file_libraries SYSTEM INTERFACE "${VYX_AUDIO_LIBS_PREFIX}/include")
    target_link_libraries (vyx_audio_file_libraries INTERFACE sndfile)
    return()
endif()

# In link order: libsndfile, then what it uses.
set (_vyx_audio_archives sndfile FLAC vorbisenc vorbis opus ogg mpg123 mp3lame)
set (_vyx_audio_paths)
foreach (name IN LISTS _vyx_audio_archives)
    if (EXISTS "${VYX_AUDIO_LIBS_PREFIX}/lib/lib${name}.a")
        set (VYX_AUDIO_LIB_${name} "${VYX_AUDIO_LIBS_PREFIX}/lib/lib${name}.a")
    else()
        find_library (VYX_AUDIO_LIB_${name} NAMES lib${name}.a)
    endif()
    if (NOT VYX_AUDIO_LIB_${name})
        message (FATAL_ERROR "lib${name}.a is neither in ${VYX_AUDIO_LIBS_PREFIX}/lib nor on the system.")
    endif()
    list (APPEND _vyx_audio_paths "${VYX_AUDIO_LIB_${name}}")
endforeach()

target_include_directories (vyx_audio_file_libraries SYSTEM INTERFACE "${VYX_AUDIO_LIBS_PREFIX}/include")
target_link_libraries (vyx_audio_file_libraries INTERFACE ${_vyx_audio_paths})
if (WIN32)
    target_link_libraries (vyx_audio_file_libraries INTERFACE shlwapi)
else()
    target_link_libraries (vyx_audio_file_libraries INTERFACE m)
endif()
