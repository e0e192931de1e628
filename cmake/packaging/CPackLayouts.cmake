# CPack reads this for each generator: the tarball holds the component "archive" in one folder,
# the .deb and the .rpm hold what `cmake --install` lays out under /usr (and the .deb what lintian
# is told).
if (CPACK_GENERATOR MATCHES "^(TXZ|TGZ|TBZ2|TZST|ZIP)$")
    set (CPACK_COMPONENTS_ALL archive)
    set (CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-linux-x86_64")
    set (CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
    set (CPACK_COMPONENTS_ALL plugin tools docs)
    if (CPACK_GENERATOR STREQUAL "DEB")
        list (APPEND CPACK_COMPONENTS_ALL debian)
    endif()
    set (CPACK_PACKAGING_INSTALL_PREFIX /usr)
    # The .rpm owns its own folders, none of the system's.
    set (CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/man /usr/share/man/man1)
endif()
