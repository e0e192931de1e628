# The editor's accessibility tests (tests/plugin/AccessibilityTests.cpp), the same in-process tests
# as on Linux, built for Windows and run under Wine: the tree the framework hands UI Automation, the
# Tab order, the keys and actions through to the parameters and the host's gestures. GoogleTest comes
# from Debian 13's source tarball (scripts/setup.sh --for-windows fetches it), built here for MinGW.
file (GLOB _vyx_gtest_tarball "${VYX_CACHE_DIR}/windows-sources/googletest_*.orig.tar.*")
if (NOT _vyx_gtest_tarball)
    message (FATAL_ERROR "GoogleTest's source tarball is not in ${VYX_CACHE_DIR}/windows-sources (scripts/setup.sh --for-windows fetches it).")
endif()

set (_vyx_gtest_dir "${CMAKE_CURRENT_BINARY_DIR}/googletest-sources")
set (_vyx_gtest_from "")
if (EXISTS "${_vyx_gtest_dir}/.vyx-from")
    file (READ "${_vyx_gtest_dir}/.vyx-from" _vyx_gtest_from)
endif()
if (NOT _vyx_gtest_from STREQUAL _vyx_gtest_tarball)
    file (REMOVE_RECURSE "${_vyx_gtest_dir}")
    file (ARCHIVE_EXTRACT INPUT "${_vyx_gtest_tarball}" DESTINATION "${_vyx_gtest_dir}")
    file (WRITE "${_vyx_gtest_dir}/.vyx-from" "${_vyx_gtest_tarball}")
endif()
file (GLOB _vyx_gtest_tree LIST_DIRECTORIES true "${_vyx_gtest_dir}/googletest-*")

set (BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set (INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory ("${_vyx_gtest_tree}" googletest EXCLUDE_FROM_ALL)

add_executable (accessibility_tests "${PROJECT_SOURCE_DIR}/tests/support/main.cpp" "${PROJECT_SOURCE_DIR}/tests/plugin/AccessibilityTests.cpp")
target_link_libraries (accessibility_tests PRIVATE VyxTremolo GTest::gtest)
add_dependencies (vyx_windows_tests accessibility_tests)

# Each test alone, on the tests' X screen (the editor stands on the desktop and takes the focus).
add_test (NAME windows.accessibility COMMAND wine $<TARGET_FILE:accessibility_tests>)
set_tests_properties (windows.accessibility PROPERTIES RUN_SERIAL TRUE
    FAIL_REGULAR_EXPRESSION "JUCE Assertion failure|Leaked objects|\\[  FAILED  \\]")

# The editor read from outside vyx-host.exe's process through UI Automation, as a screen reader
# reads it, and a value set through it (on the tests' X screen, alone there).
add_executable (uia_probe UiaProbe.cpp)
target_link_libraries (uia_probe PRIVATE ole32 oleaut32 uuid)
add_dependencies (vyx_windows_tests uia_probe)
add_test (NAME windows.editor_ui_automation
          COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/EditorAccessibility.sh" "${_host}" "${_bundle}" $<TARGET_FILE:uia_probe>
                  "${CMAKE_CURRENT_BINARY_DIR}/sandbox/editor-ui-automation")
set_tests_properties (windows.editor_ui_automation PROPERTIES RUN_SERIAL TRUE)
