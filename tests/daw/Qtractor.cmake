# The plug-in in Qtractor 1.5.4 and 1.6.4, which run in the Debian 13 and the Debian testing roots
# of scripts/hostroot.sh (see QtractorHarness.h); run them alone with: ctest -L qtractor
# (ctest -L qtractor16 for 1.6.4 alone)
foreach (_vyx_release IN ITEMS trixie forky)
    execute_process (COMMAND bash "${VYX_HOST_ROOT_SCRIPT}" --release ${_vyx_release} path
                     OUTPUT_VARIABLE _vyx_host_root OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _vyx_no_host_root ERROR_QUIET)
    if (_vyx_no_host_root OR NOT EXISTS "${_vyx_host_root}/usr/bin/qtractor")
        message (FATAL_ERROR "The ${_vyx_release} root with Qtractor was not found: the daw tests need it (scripts/setup.sh --for-tests builds it; by hand: bash scripts/hostroot.sh --release ${_vyx_release} ensure).")
    endif()
endforeach()

find_program (VYX_BASH bash REQUIRED)

# Preloaded into Qtractor: the ALSA sequencer, which Qtractor's engine needs and a kernel without
# sound support lacks (see the file). Built here against this machine's ALSA headers; the root's
# glibc is newer, so that it loads there.
find_path (VYX_ALSA_INCLUDE alsa/asoundlib.h REQUIRED)
add_library (vyx_alsa_sequencer_stand_in SHARED AlsaSequencerStandIn.c)
target_include_directories (vyx_alsa_sequencer_stand_in PRIVATE "${VYX_ALSA_INCLUDE}")

# The tests' JACK client, beside Qtractor in the root (libjack is opened there at run time).
add_executable (vyx-jack-probe JackProbe.c)
target_link_libraries (vyx-jack-probe PRIVATE ${CMAKE_DL_LIBS})

file (GENERATE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/QtractorTestPaths.h" CONTENT
"#pragma once
#define VYX_BASH \"${VYX_BASH}\"
#define VYX_HOSTROOT_SCRIPT \"${VYX_HOST_ROOT_SCRIPT}\"
#define VYX_ALSA_SEQUENCER_STAND_IN \"$<TARGET_FILE:vyx_alsa_sequencer_stand_in>\"
#define VYX_JACK_PROBE \"$<TARGET_FILE:vyx-jack-probe>\"
")

add_executable (qtractor_tests
    "${VYX_TEST_MAIN}"
    DawHarness.cpp
    VirtualScreen.cpp
    QtractorHarness.cpp
    QtractorTests.cpp
    QtractorEditorTests.cpp)

target_include_directories (qtractor_tests PRIVATE "${CMAKE_CURRENT_BINARY_DIR}" "${PROJECT_SOURCE_DIR}/source")
target_link_libraries (qtractor_tests PRIVATE vyx_test_support GTest::gtest X11::X11)
add_dependencies (qtractor_tests VyxTremolo_VST3 vyx_daw_crash_report vyx_alsa_sequencer_stand_in vyx-jack-probe)

gtest_discover_tests (qtractor_tests TEST_PREFIX "daw." DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 FAIL_REGULAR_EXPRESSION "${VYX_TEST_FAILURES}")
# Again with Debian testing's Qtractor 1.6.4 (daw.qtractor16.*).
gtest_discover_tests (qtractor_tests TEST_PREFIX "daw.qtractor16." DISCOVERY_TIMEOUT 60 TEST_LIST qtractor16_tests
    PROPERTIES ENVIRONMENT "VYX_QTRACTOR_RELEASE=forky" TIMEOUT 300 FAIL_REGULAR_EXPRESSION "${VYX_TEST_FAILURES}")

# Their labels: CMake 3.25's discovery splits a list given in PROPERTIES into separate arguments,
# so they are set by a script CTest reads after the discovered tests.
file (WRITE "${CMAKE_CURRENT_BINARY_DIR}/qtractor_tests_labels.cmake"
"foreach (test IN LISTS qtractor_tests_TESTS)
    set_tests_properties (\"\${test}\" PROPERTIES LABELS \"daw;qtractor\")
endforeach()
foreach (test IN LISTS qtractor16_tests)
    set_tests_properties (\"\${test}\" PROPERTIES LABELS \"daw;qtractor;qtractor16\")
endforeach()
")
set_property (DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_CURRENT_BINARY_DIR}/qtractor_tests_labels.cmake")
