# The shipped binaries (the plug-in's VST3 module and vyx-host) load on every current Linux desktop,
# not only on the Debian 12 they are built on. This is how every optimised build links them, the
# one scripts/build.sh installs, the one the tests load and the one scripts/package.sh packages:
#   - the C++ runtime and libgcc are linked in, and hidden: a host with another libstdc++ neither
#     interposes on the plug-in's nor sees it;
#   - the VST3 module exports its entry points alone (portable/Vst3Exports.map), and nothing of a
#     static archive is exported by either binary (else the system's FreeType, which uses libpng,
#     would be bound to the copy of libpng inside vyx-host);
#   - libpng and libjpeg (JUCE's image formats) and, for vyx-host, the FLAC, Vorbis and Ogg
#     libraries are linked in from Debian's static archives (libpng's and libjpeg's adapted for a
#     shared library, below); what stays dynamic is the C library family, FreeType, Fontconfig
#     and zlib (and Xlib for vyx-host), which every desktop has under those names;
#   - nothing needs a glibc newer than 2.34 (RHEL 9): hypot and hypotf go to their older versions,
#     and the unwinder of GCC 12's libgcc finds exception data without glibc 2.35's
#     _dl_find_object (portable/OlderGlibc.c);
#   - unused code is dropped, relocations are read-only once resolved (at load), and each binary
#     gets a build ID, by which its debug symbols are found once the packages have stripped them
#     off; the project's own sources carry line tables for crash reports (JUCE's would cost a
#     third more compile time).
# tests/package checks the packaged binaries for all of it.
#
# The sanitizer builds keep their usual linking: their runtime comes from the program that loads
# the module, and they are never shipped.
if (VYX_SANITIZERS OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set (VYX_PORTABLE OFF)
else()
    set (VYX_PORTABLE ON)
endif()

set (_vyx_portable_dir "${CMAKE_CURRENT_LIST_DIR}/portable")

# The binaries and their debug symbols are the same wherever the sources and the framework lie
# (another clone, build folder, user or machine): paths in them are named from the project's folder
# and the framework's, never from the machine's root.
if (VYX_PORTABLE)
    add_compile_options ("-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=" "-ffile-prefix-map=${VYX_JUCE_DIR}/=juce/")
endif()

# vyx_static_archives (<variable> <name>...): the paths of lib<name>.a, in that order.
function (vyx_static_archives variable)
    set (paths)
    foreach (name IN LISTS ARGN)
        find_library (VYX_STATIC_LIB_${name} NAMES lib${name}.a)
        if (NOT VYX_STATIC_LIB_${name})
            message (FATAL_ERROR "lib${name}.a was not found: the shipped binaries link it in (Debian's -dev package of the library carries it).")
        endif()
        list (APPEND paths "${VYX_STATIC_LIB_${name}}")
    endforeach()
    set (${variable} ${paths} PARENT_SCOPE)
endfunction()

# vyx_link_statically (<interface target> ARCHIVES <name>... [SHARED <name>...]): the target's
# libraries become the static archives of the ARCHIVES (in link order), then the SHARED ones.
function (vyx_link_statically target)
    cmake_parse_arguments (PARSE_ARGV 1 arg "" "" "ARCHIVES;SHARED")
    if (VYX_PORTABLE)
        vyx_static_archives (archives ${arg_ARCHIVES})
        set_property (TARGET ${target} PROPERTY INTERFACE_LINK_LIBRARIES ${archives} ${arg_SHARED})
    endif()
endfunction()

# vyx_portable_binary (<target> [EXPORTS <version script>]): links a shipped binary as above.
function (vyx_portable_binary target)
    cmake_parse_arguments (PARSE_ARGV 1 arg "" "EXPORTS" "")
    if (NOT VYX_PORTABLE)
        return()
    endif()

    target_sources (${target} PRIVATE "${_vyx_portable_dir}/OlderGlibc.c")
    target_link_options (${target} PRIVATE
        -static-libstdc++ -static-libgcc
        -Wl,--wrap=hypot -Wl,--wrap=hypotf -Wl,--wrap=_dl_find_object -Wl,--exclude-libs,ALL
        -Wl,--gc-sections -Wl,--as-needed -Wl,--build-id=sha1 -Wl,-z,relro -Wl,-z,now)

    if (arg_EXPORTS)
        target_link_options (${target} PRIVATE "-Wl,--version-script=${arg_EXPORTS}")
        set_property (TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${arg_EXPORTS}")
    endif()
endfunction()

# vyx_line_tables (<target>...): the targets' own sources (none of JUCE's) carry line tables,
# which change no generated code.
function (vyx_line_tables)
    if (NOT VYX_PORTABLE)
        return()
    endif()

    foreach (target IN LISTS ARGN)
        get_target_property (sources ${target} SOURCES)
        get_target_property (sourceDir ${target} SOURCE_DIR)
        foreach (source IN LISTS sources)
            get_filename_component (path "${source}" ABSOLUTE BASE_DIR "${sourceDir}")
            string (FIND "${path}" "${PROJECT_SOURCE_DIR}/" inProject)
            string (FIND "${path}" "${PROJECT_BINARY_DIR}/" generated)
            if (inProject EQUAL 0 AND NOT generated EQUAL 0 AND path MATCHES "\\.(c|cpp)$")
                set_property (SOURCE "${path}" DIRECTORY "${sourceDir}" APPEND PROPERTY COMPILE_OPTIONS -g1)
            endif()
        endforeach()
    endforeach()
endfunction()

if (VYX_PORTABLE)
    # Every function and object in a section of its own, for --gc-sections.
    add_compile_options (-ffunction-sections -fdata-sections)

    # JUCE's PNG and JPEG formats use the system's libpng and libjpeg in Debian's JUCE. Their
    # static archives are built for programs, whose code may read the C library's stderr as a
    # variable of its own; a shared library cannot. The plug-in links copies in which that
    # variable is another, set to stderr (portable/StandardError.c).
    if (TARGET pkgconfig_JUCE_IMG_LINUX_DEPS)
        find_program (VYX_OBJCOPY objcopy REQUIRED)
        add_library (vyx_standard_error STATIC "${_vyx_portable_dir}/StandardError.c")
        set_target_properties (vyx_standard_error PROPERTIES POSITION_INDEPENDENT_CODE ON)

        vyx_static_archives (_vyx_image_archives png16 jpeg)
        set (_vyx_image_copies)
        file (MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/portable")
        foreach (archive IN LISTS _vyx_image_archives)
            get_filename_component (name "${archive}" NAME)
            set (copy "${PROJECT_BINARY_DIR}/portable/${name}")
            execute_process (COMMAND "${VYX_OBJCOPY}" --redefine-sym stderr=vyxStandardError "${archive}" "${copy}"
                             COMMAND_ERROR_IS_FATAL ANY)
            set_property (DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${archive}")
            list (APPEND _vyx_image_copies "${copy}")
        endforeach()

        set_property (TARGET pkgconfig_JUCE_IMG_LINUX_DEPS PROPERTY INTERFACE_LINK_LIBRARIES
                      ${_vyx_image_copies} vyx_standard_error z m)
    endif()
endif()
