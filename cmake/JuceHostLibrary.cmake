# JUCE as a VST3 host: one static library, compiled once, for the host tool and
# the tests that load the built bundle the way a DAW does. It never contains
# the plug-in's own code.
add_library (vyx_host_juce STATIC)

target_compile_options (vyx_host_juce PRIVATE -Wno-multichar)

# The audio files the host tool reads and writes. Debian's JUCE leaves out its own copies of the
# FLAC and Ogg Vorbis libraries and builds against the system's; MP3 reading is JUCE's own code.
# The Windows build takes them from the MinGW prefix that also holds libsndfile
# (AudioFileLibraries.cmake, built by scripts/windows.sh), static: FLAC's headers are told so.
if (WIN32)
    set (VYX_HOST_CODECS JUCE_USE_FLAC=1 JUCE_USE_OGGVORBIS=1 FLAC__NO_DLL)
    target_link_libraries (vyx_host_juce PUBLIC vyx_audio_file_libraries vyx_windows_image_libs vyx_windows_system_libs)
else()
    set (VYX_HOST_CODECS JUCE_USE_FLAC=1 JUCE_USE_OGGVORBIS=1)
    find_package (PkgConfig REQUIRED)
    pkg_check_modules (VYX_AUDIO_CODECS REQUIRED IMPORTED_TARGET flac vorbisfile vorbisenc vorbis ogg)
    target_link_libraries (vyx_host_juce PUBLIC PkgConfig::VYX_AUDIO_CODECS)
    # Linked in from their static archives, so that vyx-host runs where they are missing (Portable.cmake).
    vyx_link_statically (PkgConfig::VYX_AUDIO_CODECS ARCHIVES vorbisfile vorbisenc vorbis FLAC ogg SHARED m)
endif()

target_link_libraries (vyx_host_juce
    PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_formats
    PUBLIC
        juce::juce_recommended_config_flags)

target_compile_definitions (vyx_host_juce
    PUBLIC
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=0
        JUCE_PLUGINHOST_LADSPA=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        ${VYX_HOST_CODECS}
        JUCE_USE_MP3AUDIOFORMAT=1
        JUCE_USE_LAME_AUDIO_FORMAT=0
        JUCE_USE_WINDOWS_MEDIA_FORMAT=0
        JUCE_STANDALONE_APPLICATION=1)

target_include_directories (vyx_host_juce
    INTERFACE $<TARGET_PROPERTY:vyx_host_juce,INCLUDE_DIRECTORIES>)

target_compile_definitions (vyx_host_juce
    INTERFACE $<TARGET_PROPERTY:vyx_host_juce,COMPILE_DEFINITIONS>)

set_target_properties (vyx_host_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)

# The audio fuzz target reads through this library: see the list for what it leaves out.
if (VYX_SANITIZERS STREQUAL "address")
    set_source_files_properties ("${VYX_JUCE_DIR}/modules/juce_audio_formats/juce_audio_formats.cpp"
        TARGET_DIRECTORY vyx_host_juce
        PROPERTIES COMPILE_OPTIONS "-fsanitize-coverage-ignorelist=${CMAKE_SOURCE_DIR}/tests/fuzz/decoder-arithmetic.ignorelist")
endif()
