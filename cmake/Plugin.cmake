# The plug-in. Its shared-code target (VyxTremolo) compiles JUCE once for this
# configuration; the VST3 module, the tests and the benchmarks link it.
juce_add_plugin (VyxTremolo
    PRODUCT_NAME "VYX TREMOLO"
    PLUGIN_NAME "VYX TREMOLO"
    COMPANY_NAME "VYX Audio"
    COMPANY_WEBSITE ""
    COMPANY_EMAIL ""
    BUNDLE_ID com.vyxaudio.tremolo
    VERSION "${PROJECT_VERSION}"
    PLUGIN_MANUFACTURER_CODE Vyxn
    PLUGIN_CODE Vtr1
    FORMATS VST3
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Fx
    COPY_PLUGIN_AFTER_BUILD FALSE)

target_sources (VyxTremolo
    PRIVATE
        source/Params.cpp
        source/Presets.cpp
        source/PluginProcessor.cpp
        source/StateReader.cpp
        source/PluginEditor.cpp
        source/ui/VyxLookAndFeel.cpp
        source/ui/LabeledKnob.cpp
        source/ui/MeterComponent.cpp)

target_include_directories (VyxTremolo PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/source")

target_compile_definitions (VyxTremolo
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_FORCE_USE_LEGACY_PARAM_IDS=0)

# Developer checks for the test build: JUCE's leak detector and assertions stay
# on in the optimised build and report through the log, where the tests look.
option (VYX_DEVELOPER_CHECKS "Leak detector and logged assertions in the plug-in" OFF)
if (VYX_DEVELOPER_CHECKS)
    target_compile_definitions (VyxTremolo PUBLIC JUCE_CHECK_MEMORY_LEAKS=1 JUCE_LOG_ASSERTIONS=1)
endif()

target_link_libraries (VyxTremolo
    PRIVATE
        vyx_dsp
        juce::juce_audio_processors
    PUBLIC
        juce::juce_recommended_config_flags)

if (WIN32)
    target_link_libraries (VyxTremolo PUBLIC vyx_windows_image_libs vyx_windows_system_libs)
endif()


# Where the bundle lands: VYX_BUNDLE_PATH for the tests and tools, and
# bundle-path.txt for the scripts that install and test it.
set (VYX_BUNDLE_PATH "$<GENEX_EVAL:$<TARGET_PROPERTY:VyxTremolo_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
file (GENERATE OUTPUT "${CMAKE_BINARY_DIR}/bundle-path.txt" CONTENT "$<TARGET_GENEX_EVAL:VyxTremolo_VST3,$<TARGET_PROPERTY:VyxTremolo_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>\n")

# cmake --install: the bundle where Linux hosts look for VST3 plug-ins system-wide
# (<prefix>/lib/vst3, so /usr/lib/vst3 with CMAKE_INSTALL_PREFIX=/usr).
install (DIRECTORY "$<TARGET_GENEX_EVAL:VyxTremolo_VST3,$<TARGET_PROPERTY:VyxTremolo_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
         DESTINATION lib/vst3
         COMPONENT plugin
         USE_SOURCE_PERMISSIONS)

# JUCE's VST3 wrapper code uses multi-character constants.
target_compile_options (VyxTremolo_VST3 PRIVATE -Wno-multichar)

# The module loads into hosts on any current Linux (Portable.cmake); crash reports name the lines
# of the plug-in's own code.
vyx_portable_binary (VyxTremolo_VST3 EXPORTS "${CMAKE_CURRENT_LIST_DIR}/portable/Vst3Exports.map")
vyx_line_tables (VyxTremolo vyx_dsp)

# In a sanitizer build the module takes the sanitizer's runtime from the program that loads it.
if (VYX_SANITIZERS)
    target_link_options (VyxTremolo_VST3 PRIVATE -Wl,-z,undefs)
endif()

# JUCE's manifest helper (moduleinfo.json) is a program of the target system, run by Wine here.
if (WIN32 AND TARGET juce_vst3_helper)
    vyx_windows_console_program (juce_vst3_helper)
endif()

# Tests and benchmarks compile against the same JUCE modules and settings.
target_include_directories (VyxTremolo INTERFACE $<TARGET_PROPERTY:VyxTremolo,INCLUDE_DIRECTORIES>)
target_compile_definitions (VyxTremolo INTERFACE $<TARGET_PROPERTY:VyxTremolo,COMPILE_DEFINITIONS>)
