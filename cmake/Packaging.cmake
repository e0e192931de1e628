# The release packages (scripts/package.sh runs CPack on a build of the committed sources):
#   TXZ  vyx-tremolo-VERSION-linux-x86_64.tar.xz: the bundle, vyx-host and its manual page, the
#        README, CHANGELOG, LICENSE, COPYRIGHT and INSTALL, in one folder;
#   DEB  vyx-tremolo_VERSION_amd64.deb, and RPM vyx-tremolo-VERSION-1.x86_64.rpm, with the same
#        files as `cmake --install` lays them out under /usr: the bundle in /usr/lib/vst3,
#        vyx-host in /usr/bin, its manual page, and the copyright and changelog in
#        /usr/share/doc/vyx-tremolo. The .deb's Depends come from dpkg-shlibdeps, the .rpm's
#        Requires from rpmbuild's reading of the binaries.
# The version is the project's. The binaries are stripped as they are packaged; their debug
# symbols stay in VYX_DEBUG_SYMBOLS_DIR, by build ID.
set (_vyx_packaging_dir "${CMAKE_CURRENT_LIST_DIR}/packaging")
set (_vyx_generated "${PROJECT_BINARY_DIR}/packaging")
file (MAKE_DIRECTORY "${_vyx_generated}")

set (VYX_PACKAGE_CONTACT "VYX Audio <packages@vyxaudio.invalid>" CACHE STRING "The packages' maintainer: name <address>")
set (VYX_DEBUG_SYMBOLS_DIR "${PROJECT_BINARY_DIR}/debug-symbols" CACHE PATH "Where stripping at install time puts the debug symbols")

# The release's date: the commit's when scripts/package.sh sets SOURCE_DATE_EPOCH, which CMake's
# timestamps follow.
string (TIMESTAMP VYX_RELEASE_DATE "%Y-%m-%d" UTC)
string (TIMESTAMP _vyx_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)

# gzip, as Debian compresses documentation: at most, and without a name or time inside.
function (vyx_gzip input output)
    execute_process (COMMAND gzip -9nc "${input}" OUTPUT_FILE "${output}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()

#==============================================================================
# The copyright file: ours, then the copyright file of each package whose code is linked into the
# binaries (JUCE's from its Debian source package, the others as Debian's packages carry them),
# then the AGPL's text.
set (_vyx_linked_in)
foreach (archive IN ITEMS png16 jpeg)
    if (VYX_STATIC_LIB_${archive})
        list (APPEND _vyx_linked_in "${VYX_STATIC_LIB_${archive}}")
    endif()
endforeach()
# vyx-host's audio-file libraries: those of the system's packages found by their owner, the rest
# built from Debian's source packages with their copyright files beside them (scripts/audio-libs.sh).
foreach (archive IN LISTS _vyx_audio_archives)
    if (VYX_AUDIO_LIB_${archive})
        list (APPEND _vyx_linked_in "${VYX_AUDIO_LIB_${archive}}")
    endif()
endforeach()
file (GLOB _vyx_built_copyrights "${VYX_AUDIO_LIBS_PREFIX}/share/doc/*/copyright")
foreach (runtime IN ITEMS libstdc++.a libgcc_eh.a)
    execute_process (COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=${runtime} OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    list (APPEND _vyx_linked_in "${path}")
endforeach()

configure_file ("${_vyx_packaging_dir}/copyright.in" "${_vyx_generated}/copyright.head" @ONLY)
file (READ "${_vyx_generated}/copyright.head" _vyx_copyright)
set (_vyx_packages)
find_program (VYX_DPKG_QUERY dpkg-query)
foreach (path IN LISTS _vyx_linked_in)
    if (VYX_DPKG_QUERY)
        execute_process (COMMAND "${VYX_DPKG_QUERY}" -S "${path}" OUTPUT_VARIABLE owner ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        string (REGEX REPLACE ":.*" "" owner "${owner}")
        if (owner AND NOT owner IN_LIST _vyx_packages AND EXISTS "/usr/share/doc/${owner}/copyright")
            list (APPEND _vyx_packages "${owner}")
        endif()
    endif()
endforeach()
set (_vyx_sections "juce|${VYX_JUCE_DIR}/debian/copyright")
foreach (package IN LISTS _vyx_packages)
    list (APPEND _vyx_sections "${package}|/usr/share/doc/${package}/copyright")
endforeach()
foreach (file IN LISTS _vyx_built_copyrights)
    get_filename_component (package "${file}" DIRECTORY)
    get_filename_component (package "${package}" NAME)
    list (APPEND _vyx_sections "${package}|${file}")
endforeach()
foreach (section IN LISTS _vyx_sections)
    string (REPLACE "|" ";" section "${section}")
    list (GET section 0 package)
    list (GET section 1 file)
    if (EXISTS "${file}")
        file (READ "${file}" text)
        string (APPEND _vyx_copyright "\n==============================================================================\n"
                                      "${package}: ${file}\n\n${text}")
        set_property (DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
    endif()
endforeach()
file (READ "${PROJECT_SOURCE_DIR}/LICENSE" _vyx_licence)
string (APPEND _vyx_copyright "\n==============================================================================\n"
                              "The GNU Affero General Public License, version 3\n\n${_vyx_licence}")
file (WRITE "${_vyx_generated}/copyright" "${_vyx_copyright}")
set_property (DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")

# The changelog, where Debian looks for a native package's: one entry in Debian's format for this
# version, holding CHANGELOG.md from its first version heading on.
file (STRINGS "${PROJECT_SOURCE_DIR}/CHANGELOG.md" _vyx_changes)
set (_vyx_entry "")
set (_vyx_started OFF)
foreach (line IN LISTS _vyx_changes)
    if (line MATCHES "^## ")
        set (_vyx_started ON)
    endif()
    if (_vyx_started)
        if (line STREQUAL "")
            string (APPEND _vyx_entry "\n")
        else()
            string (APPEND _vyx_entry "  ${line}\n")
        endif()
    endif()
endforeach()
string (STRIP "${_vyx_entry}" _vyx_entry)
file (WRITE "${_vyx_generated}/changelog"
      "vyx-tremolo (${PROJECT_VERSION}) stable; urgency=medium\n\n  ${_vyx_entry}\n\n -- ${VYX_PACKAGE_CONTACT}  ${_vyx_changelog_date}\n")
vyx_gzip ("${_vyx_generated}/changelog" "${_vyx_generated}/changelog.gz")
set_property (DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/CHANGELOG.md")

install (FILES "${_vyx_generated}/copyright" "${_vyx_generated}/changelog.gz"
         DESTINATION share/doc/vyx-tremolo COMPONENT docs)

# What lintian is told about the .deb (component "debian", in the .deb alone).
install (FILES "${_vyx_packaging_dir}/lintian-overrides" DESTINATION share/lintian/overrides RENAME vyx-tremolo
         COMPONENT debian EXCLUDE_FROM_ALL)

#==============================================================================
# The shipped binaries, stripped when installed with --strip, as CPack does.
set (_vyx_bundle "$<GENEX_EVAL:$<TARGET_PROPERTY:VyxTremolo_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
set (_vyx_bundle_name "VYX TREMOLO.vst3")
set (_vyx_module "Contents/x86_64-linux/VYX TREMOLO.so")

# vyx_install_split_debug (<built file> <installed path under the prefix> <component>)
function (vyx_install_split_debug built installed component)
    install (CODE "if (CMAKE_INSTALL_DO_STRIP)
    set (VYX_BINARY \"${built}\")
    set (VYX_INSTALLED \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${installed}\")
    set (VYX_DEBUG_DIR \"${VYX_DEBUG_SYMBOLS_DIR}\")
    include (\"${_vyx_packaging_dir}/SplitDebug.cmake\")
endif()" COMPONENT ${component})
endfunction()

vyx_install_split_debug ("${_vyx_bundle}/${_vyx_module}" "lib/vst3/${_vyx_bundle_name}/${_vyx_module}" plugin)
vyx_install_split_debug ("$<TARGET_FILE:vyx-host>" "bin/vyx-host" tools)

#==============================================================================
# The tarball's one folder (component "archive", left out of a plain cmake --install).
configure_file ("${_vyx_packaging_dir}/INSTALL.in" "${_vyx_generated}/INSTALL" @ONLY)

install (DIRECTORY "${_vyx_bundle}" DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL USE_SOURCE_PERMISSIONS)
install (PROGRAMS "$<TARGET_FILE:vyx-host>" DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
install (FILES "${VYX_HOST_MANUAL}" "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/CHANGELOG.md"
               "${PROJECT_SOURCE_DIR}/LICENSE" "${_vyx_generated}/INSTALL"
         DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
install (FILES "${_vyx_generated}/copyright" DESTINATION . RENAME COPYRIGHT COMPONENT archive EXCLUDE_FROM_ALL)
vyx_install_split_debug ("${_vyx_bundle}/${_vyx_module}" "${_vyx_bundle_name}/${_vyx_module}" archive)
vyx_install_split_debug ("$<TARGET_FILE:vyx-host>" "vyx-host" archive)

#==============================================================================
set (CPACK_PACKAGE_NAME vyx-tremolo)
set (CPACK_PACKAGE_VENDOR "VYX Audio")
set (CPACK_PACKAGE_CONTACT "${VYX_PACKAGE_CONTACT}")
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo tremolo and auto-panner VST3 plug-in")
# Lines as a package manager shows them: Debian's take them as they are.
set (CPACK_PACKAGE_DESCRIPTION "VYX TREMOLO is a stereo tremolo and auto-panner for Linux VST3 hosts
(Ardour, REAPER, Bitwig Studio, Carla and others). Each channel's gain follows
a sine LFO; the right channel's LFO can run up to half a cycle ahead of the
left's, from a plain tremolo to a sound that moves from side to side. Five
factory programs and an editor come with it.

The package also holds vyx-host, a command-line VST3 host that shows what a
host sees of a plug-in and renders audio files through it.")
set (CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set (CPACK_STRIP_FILES TRUE)
set (CPACK_THREADS 0)
set (CPACK_GENERATOR TXZ DEB RPM)
set (CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
# Each generator's components and layout: packaging/CPackLayouts.cmake.
set (CPACK_PROJECT_CONFIG_FILE "${_vyx_packaging_dir}/CPackLayouts.cmake")
set (CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set (CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set (CPACK_DEB_COMPONENT_INSTALL ON)
set (CPACK_RPM_COMPONENT_INSTALL ON)

set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set (CPACK_DEBIAN_PACKAGE_SECTION sound)
set (CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set (CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set (CPACK_DEBIAN_COMPRESSION_TYPE xz)

set (CPACK_RPM_PACKAGE_LICENSE "AGPL-3.0-only")
set (CPACK_RPM_PACKAGE_GROUP "Applications/Multimedia")
set (CPACK_RPM_FILE_NAME RPM-DEFAULT)
set (CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# The binaries go in as packaged here, the same as in the other packages: rpmbuild neither strips
# them again nor adds its own links to them by build ID. The package is the same wherever it is
# built from the same commit (scripts/package.sh sets SOURCE_DATE_EPOCH): the build time is the
# commit's, no file is dated later, and the build host is not named.
string (JOIN "\n" CPACK_RPM_SPEC_MORE_DEFINE
    "%define __os_install_post %{nil}" "%define _build_id_links none"
    "%define use_source_date_epoch_as_buildtime 1" "%define clamp_mtime_to_source_date_epoch 1" "%define _buildhost reproducible")

include (CPack)
