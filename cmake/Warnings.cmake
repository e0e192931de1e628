# The one set of warnings for the project's own code: JUCE's recommended flags for this compiler
# (g++, clang, MinGW g++), and in the developer configuration (VYX_DEVELOPER_CHECKS, which
# scripts/test.sh builds) every warning is an error. A user's build of a newer compiler that
# warns of something new still builds.
#
# The framework's own files never get them: JUCE's modules compile into VyxTremolo (and
# vyx_host_juce, and JUCE's VST3 wrapper into VyxTremolo_VST3), so there the flags go on the
# project's own sources alone.
get_target_property (VYX_WARNING_FLAGS juce::juce_recommended_warning_flags INTERFACE_COMPILE_OPTIONS)
if (VYX_DEVELOPER_CHECKS)
    list (APPEND VYX_WARNING_FLAGS -Werror)
endif()

add_library (vyx_warnings INTERFACE)
target_compile_options (vyx_warnings INTERFACE ${VYX_WARNING_FLAGS})

# The targets that compile the framework's files (beside the project's own).
set (VYX_TARGETS_WITH_FRAMEWORK_SOURCES VyxTremolo VyxTremolo_VST3 juce_vst3_helper vyx_host_juce)

# vyx_is_own_file PATH RESULT: PATH is in the project's tree, and not in the build folder
# (GoogleTest, built from its sources for Windows) nor the framework's.
function (vyx_is_own_file path result)
    cmake_path (IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE inTree)
    cmake_path (IS_PREFIX PROJECT_BINARY_DIR "${path}" NORMALIZE inBuild)

    if (inTree AND NOT inBuild)
        set (${result} TRUE PARENT_SCOPE)
    else()
        set (${result} FALSE PARENT_SCOPE)
    endif()
endfunction()

# vyx_warn_every_target DIRECTORY: every target built from the project's tree, under DIRECTORY
# and its subdirectories, gets the warnings, so that a new program or library cannot miss them.
function (vyx_warn_every_target directory)
    get_property (targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)

    foreach (target IN LISTS targets)
        get_target_property (type ${target} TYPE)

        if (target IN_LIST VYX_TARGETS_WITH_FRAMEWORK_SOURCES)
            get_target_property (sources ${target} SOURCES)

            foreach (source IN LISTS sources)
                get_filename_component (path "${source}" ABSOLUTE BASE_DIR "${directory}")
                vyx_is_own_file ("${path}" own)

                if (own)
                    set_property (SOURCE "${path}" TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${VYX_WARNING_FLAGS})
                endif()
            endforeach()
        elseif (NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
            target_link_libraries (${target} PRIVATE vyx_warnings)
        endif()
    endforeach()

    get_property (subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)

    foreach (subdirectory IN LISTS subdirectories)
        vyx_is_own_file ("${subdirectory}" own)

        if (own)
            vyx_warn_every_target ("${subdirectory}")
        endif()
    endforeach()
endfunction()
