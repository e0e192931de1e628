# The plug-in in Qtractor 1.5.4, which runs in the Debian 13 root of scripts/hostroot.sh (see
# QtractorHarness.h); run them alone with: ctest -L qtractor
execute_process (COMMAND bash "${VYX_HOST_ROOT_SCRIPT}" path
                 OUTPUT_VARIABLE VYX_HOST_ROOT OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE hostRootMissing ERROR_QUIET)

if (hostRootMissing OR NOT EXISTS "${VYX_HOST_ROOT}/usr/bin/qtractor")
    message (FATAL_ERROR "The Debian 13 root with Qtractor was not found: the daw tests need it (scripts/setup.sh --for-tests builds it; by hand: bash scripts/hostroot.sh ensure).")
endif()

find_program (VYX_BASH bash REQUIRED)

# Preloaded into Qtractor: the ALSA sequencer, which Qtractor's engine needs and a kernel without
# sound support lacks (see the file). Built here against this machine's ALSA headers; the root's
# glibc is newer, so that it loads there.
find_path (VYX_ALSA_INCLUDE alsa/asoundlib.h REQUIRED)
add_library (vyx_alsa_sequencer_stand_in SHARED AlsaSequencerStandIn.c)
target_include_directories (vyx_alsa_sequencer_stand_in PRIVATE "${VYX_ALSA_INCLUDE}")
target_compile_options (vyx_alsa_sequencer_stand_in PRIVATE -Wall -Wextra)

# The tests' JACK client, beside Qtractor in the root (libjack is opened there at run time).
add_executable (vyx-jack-probe JackProbe.c)
target_link_libraries (vyx-jack-probe PRIVATE ${CMAKE_DL_LIBS})
target_compile_options (vyx-jack-probe PRIVATE -Wall -Wextra)

file (GENERATE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/QtractorTestPaths.h" CONTENT
"#pragma once
#define VYX_BASH \"${VYX_BASH}\"
#define VYX_HOSTROOT_SCRIPT \"${VYX_HOST_ROOT_SCRIPT}\"
#define VYX_ALSA_SEQUENCER_STAND_IN \"$<TARGET_FILE:vyx_alsa_sequencer_stand_in>\"
#define VYX_JACK_PROBE \"$<TARGET_FILE:vyx-jack-probe>\"
")

add_executable (qtractor_tests
    ../main.cpp
    DawHarness.cpp
    VirtualScreen.cpp
    QtractorHarness.cpp
    QtractorTests.cpp
    QtractorEditorTests.cpp)

target_include_directories (qtractor_tests PRIVATE "${CMAKE_CURRENT_BINARY_DIR}" "${PROJECT_SOURCE_DIR}/source")
target_link_libraries (qtractor_tests PRIVATE vyx_host GTest::gtest X11::X11)
vyx_test_program (qtractor_tests)
add_dependencies (qtractor_tests VyxTremolo_VST3 vyx_daw_crash_report vyx_alsa_sequencer_stand_in vyx-jack-probe)

gtest_discover_tests (qtractor_tests TEST_PREFIX "daw." DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 FAIL_REGULAR_EXPRESSION "${VYX_TEST_FAILURES}")

# Both labels: CMake 3.25's discovery splits a list given in PROPERTIES into separate arguments,
# so they are set by a script CTest reads after the discovered tests.
file (WRITE "${CMAKE_CURRENT_BINARY_DIR}/qtractor_tests_labels.cmake"
"foreach (test IN LISTS qtractor_tests_TESTS)
    set_tests_properties (\"\${test}\" PROPERTIES LABELS \"daw;qtractor\")
endforeach()
")
set_property (DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_CURRENT_BINARY_DIR}/qtractor_tests_labels.cmake")
