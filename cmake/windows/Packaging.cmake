# The Windows release files, made with every Windows build (scripts/package.sh copies them into
# dist/, and tests/windows installs the installer under Wine):
#   packages/vyx-tremolo-VERSION-windows-x86_64.zip        the bundle, vyx-host.exe, the licence,
#                                                          the copyright notices of what is
#                                                          linked in and a short read-me, in one
#                                                          folder
#   packages/vyx-tremolo-VERSION-windows-x86_64-setup.exe  the NSIS installer (Installer.nsi)
# The binaries in them are stripped of their symbol tables (the build's own keep them).
find_program (VYX_MAKENSIS makensis REQUIRED)
find_program (VYX_MINGW_STRIP x86_64-w64-mingw32-strip REQUIRED)

set (_release "vyx-tremolo-${PROJECT_VERSION}-windows-x86_64")
set (_packages "${CMAKE_BINARY_DIR}/packages")
set (_stage "${_packages}/stage/${_release}")
set (VYX_WINDOWS_ZIP "${_packages}/${_release}.zip")
set (VYX_WINDOWS_INSTALLER "${_packages}/${_release}-setup.exe")
set (_bundle "$<TARGET_GENEX_EVAL:VyxTremolo_VST3,$<TARGET_PROPERTY:VyxTremolo_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")

configure_file ("${CMAKE_CURRENT_LIST_DIR}/README.txt.in" "${_packages}/README.txt" @ONLY NEWLINE_STYLE CRLF)
configure_file ("${PROJECT_SOURCE_DIR}/LICENSE" "${_packages}/LICENSE.txt" COPYONLY)

# COPYRIGHT.txt: ours, then the copyright file of each library linked into the binaries (JUCE's,
# MinGW-w64's as the Debian root the build runs in has them, and those scripts/windows.sh keeps
# beside the static libraries it builds).
configure_file ("${CMAKE_CURRENT_LIST_DIR}/COPYRIGHT.txt.in" "${_packages}/COPYRIGHT.head" @ONLY)
file (READ "${_packages}/COPYRIGHT.head" _copyright)
file (GLOB _library_copyrights "${VYX_WINDOWS_LIBS}/mingw/share/doc/*/copyright")
set (_copyright_files "${VYX_JUCE_DIR}/debian/copyright" /usr/share/doc/gcc-mingw-w64-base/copyright
                      /usr/share/doc/mingw-w64-common/copyright ${_library_copyrights})
foreach (file IN LISTS _copyright_files)
    if (NOT EXISTS "${file}")
        message (FATAL_ERROR "${file} is missing: the Windows packages' COPYRIGHT.txt needs it (scripts/windows.sh)")
    endif()
    get_filename_component (package "${file}" DIRECTORY)
    get_filename_component (package "${package}" NAME)
    if (package STREQUAL "debian")
        set (package juce)
    endif()
    file (READ "${file}" text)
    string (APPEND _copyright "\n==============================================================================\n${package}\n\n${text}")
    set_property (DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
endforeach()
# Windows' line ends.
string (REPLACE "\r\n" "\n" _copyright "${_copyright}")
string (REPLACE "\n" "\r\n" _copyright "${_copyright}")
file (WRITE "${_packages}/COPYRIGHT.txt" "${_copyright}")

# The zip's and the installer's files are dated at the commit when scripts/package.sh sets
# SOURCE_DATE_EPOCH (which string (TIMESTAMP) follows), else at configuration; the zip is made the
# same wherever it is built (MakeZip.py).
find_program (VYX_PYTHON3 python3 REQUIRED)
string (TIMESTAMP _date "%s" UTC)

add_custom_command (
    OUTPUT "${VYX_WINDOWS_ZIP}" "${VYX_WINDOWS_INSTALLER}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${_packages}/stage"
    COMMAND "${CMAKE_COMMAND}" -E copy_directory "${_bundle}" "${_stage}/VYX TREMOLO.vst3"
    COMMAND "${VYX_MINGW_STRIP}" --strip-unneeded "${_stage}/VYX TREMOLO.vst3/Contents/x86_64-win/VYX TREMOLO.vst3"
    COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_FILE:vyx-host>" "${_packages}/README.txt" "${_packages}/LICENSE.txt" "${_packages}/COPYRIGHT.txt" "${_stage}/"
    COMMAND "${VYX_MINGW_STRIP}" --strip-unneeded "${_stage}/vyx-host.exe"
    COMMAND "${VYX_PYTHON3}" "${CMAKE_CURRENT_LIST_DIR}/MakeZip.py" "${VYX_WINDOWS_ZIP}" "${_packages}/stage" "${_release}" "${_date}"
    COMMAND "${VYX_MINGW_STRIP}" --strip-unneeded -o "${_packages}/stage/uninstall.exe" "$<TARGET_FILE:vyx-uninstall>"
    COMMAND touch -d "@${_date}" "${_packages}/stage/uninstall.exe"
    COMMAND "${VYX_MAKENSIS}" -V2 "-DVERSION=${PROJECT_VERSION}" "-DSTAGE=${_stage}" "-DOUTFILE=${VYX_WINDOWS_INSTALLER}"
            "-DUNINSTALL=${_packages}/stage/uninstall.exe" "${CMAKE_CURRENT_LIST_DIR}/Installer.nsi"
    DEPENDS VyxTremolo_VST3 vyx-host vyx-uninstall "${CMAKE_CURRENT_LIST_DIR}/Installer.nsi" "${CMAKE_CURRENT_LIST_DIR}/MakeZip.py"
            "${_packages}/README.txt" "${_packages}/LICENSE.txt" "${_packages}/COPYRIGHT.txt"
    COMMENT "Packaging the Windows zip and installer"
    VERBATIM)
add_custom_target (vyx_windows_packages ALL DEPENDS "${VYX_WINDOWS_ZIP}" "${VYX_WINDOWS_INSTALLER}")
file (GENERATE OUTPUT "${CMAKE_BINARY_DIR}/windows-packages.txt" CONTENT "${VYX_WINDOWS_ZIP}\n${VYX_WINDOWS_INSTALLER}\n")
