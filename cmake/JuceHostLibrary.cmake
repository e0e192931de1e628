# JUCE as a VST3 host: one static library, compiled once, for the host tool and
# the tests that load the built bundle the way a DAW does. It never contains
# the plug-in's own code.
add_library (vyx_host_juce STATIC)

target_compile_options (vyx_host_juce PRIVATE -Wno-multichar)

# The host tool reads and writes audio files through libsndfile (AudioFileLibraries.cmake), none
# through the framework's codecs: of juce_audio_formats, the tests use the WAV and AIFF writers and
# readers alone, for files as another program writes them.
if (WIN32)
    target_link_libraries (vyx_host_juce PUBLIC vyx_windows_image_libs vyx_windows_system_libs)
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
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_USE_LAME_AUDIO_FORMAT=0
        JUCE_USE_WINDOWS_MEDIA_FORMAT=0
        JUCE_STANDALONE_APPLICATION=1)

target_include_directories (vyx_host_juce
    INTERFACE $<TARGET_PROPERTY:vyx_host_juce,INCLUDE_DIRECTORIES>)

target_compile_definitions (vyx_host_juce
    INTERFACE $<TARGET_PROPERTY:vyx_host_juce,COMPILE_DEFINITIONS>)

set_target_properties (vyx_host_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)

