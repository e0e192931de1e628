# Locates the JUCE 8 source tree that scripts/setup.sh unpacks into the cache
# folder, or the one named by VYX_JUCE_DIR, checks that it carries this
# project's patches, and adds it to the build. The Windows build takes the copy
# that also carries the Windows patches (setup.sh --for-windows).
set (VYX_JUCE_DIR "$ENV{VYX_JUCE_DIR}" CACHE PATH "JUCE 8 source tree")

if (NOT VYX_JUCE_DIR)
    if (WIN32)
        file (GLOB _vyx_juce_trees LIST_DIRECTORIES true "${VYX_CACHE_DIR}/juce-windows/juce-8.*")
    else()
        file (GLOB _vyx_juce_trees LIST_DIRECTORIES true "${VYX_CACHE_DIR}/juce/juce-8.*")
    endif()
    if (_vyx_juce_trees)
        list (SORT _vyx_juce_trees COMPARE NATURAL ORDER DESCENDING)
        list (GET _vyx_juce_trees 0 _vyx_juce_tree)
        set (VYX_JUCE_DIR "${_vyx_juce_tree}" CACHE PATH "JUCE 8 source tree" FORCE)
    endif()
endif()

if (NOT EXISTS "${VYX_JUCE_DIR}/CMakeLists.txt")
    message (FATAL_ERROR "JUCE 8 was not found. Run scripts/setup.sh, or set VYX_JUCE_DIR to a JUCE 8 source tree.")
endif()

# The tree must carry our fixes to the framework (patches/), as scripts/setup.sh applies them;
# its stamp names each patch of the series for its version with its hash. The Windows build's
# tree has the Windows series on top.
set (_vyx_patch_tool "${CMAKE_CURRENT_LIST_DIR}/../scripts/framework-patches.sh")
set (_vyx_series_option "")
if (WIN32)
    set (_vyx_series_option "--windows")
endif()
foreach (_vyx_command IN ITEMS stamp files)
    execute_process (COMMAND bash "${_vyx_patch_tool}" ${_vyx_command} "${VYX_JUCE_DIR}" ${_vyx_series_option}
                     OUTPUT_VARIABLE _vyx_patches_${_vyx_command} ERROR_VARIABLE _vyx_error
                     RESULT_VARIABLE _vyx_result)
    if (NOT _vyx_result EQUAL 0)
        message (FATAL_ERROR "${_vyx_error}")
    endif()
endforeach()

set (_vyx_stamp "")
if (EXISTS "${VYX_JUCE_DIR}/.vyx-patches")
    file (READ "${VYX_JUCE_DIR}/.vyx-patches" _vyx_stamp)
endif()

if (NOT _vyx_stamp STREQUAL _vyx_patches_stamp)
    message (FATAL_ERROR "The JUCE tree at ${VYX_JUCE_DIR} lacks this project's patches (patches/). "
                         "Run scripts/setup.sh, which applies them.")
endif()
string (STRIP "${_vyx_patches_files}" _vyx_patches_files)
string (REPLACE "\n" ";" _vyx_patches_files "${_vyx_patches_files}")
set_property (DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_vyx_patch_tool}" ${_vyx_patches_files})

message (STATUS "JUCE: ${VYX_JUCE_DIR}")
if (WIN32)
    # JUCE's helper juceaide runs on the build machine, and the cross build cannot build it there
    # (the Debian 13 root has none of the Linux libraries it links): scripts/windows.sh builds it
    # beforehand, outside the root, and the MinGW patch lets the framework take it.
    set (VYX_JUCEAIDE "" CACHE FILEPATH "juceaide, built for the build machine (scripts/windows.sh)")
    set (JUCE_PREBUILT_JUCEAIDE "${VYX_JUCEAIDE}")
endif()
add_subdirectory ("${VYX_JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
