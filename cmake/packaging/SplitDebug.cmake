# Run at install time when stripping (cmake --install --strip, and CPack's packages): the installed
# copy of a shipped binary is stripped (its symbols and the compiler's .comment) and names its
# debug file (.gnu_debuglink), and the symbols
# of the built one go to VYX_DEBUG_DIR/.build-id/XX/REST.debug, where debuggers and crash tools
# find them by the binary's build ID.
#   VYX_BINARY     the binary as built, with its symbols
#   VYX_INSTALLED  its installed copy
#   VYX_DEBUG_DIR  where the debug files go
foreach (tool objcopy readelf)
    find_program (VYX_${tool} ${tool})
    if (NOT VYX_${tool})
        message (FATAL_ERROR "${tool} (binutils) is needed to strip ${VYX_INSTALLED}")
    endif()
endforeach()

execute_process (COMMAND "${VYX_readelf}" -n "${VYX_BINARY}" OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
if (NOT notes MATCHES "Build ID: ([0-9a-f]+)")
    message (FATAL_ERROR "${VYX_BINARY} has no build ID")
endif()
set (id "${CMAKE_MATCH_1}")
string (SUBSTRING "${id}" 0 2 head)
string (SUBSTRING "${id}" 2 -1 rest)

# The debug link names the file as it is named beside the binary: NAME.debug.
get_filename_component (name "${VYX_INSTALLED}" NAME)
set (named "${VYX_DEBUG_DIR}/by-name/${name}.debug")
file (MAKE_DIRECTORY "${VYX_DEBUG_DIR}/by-name" "${VYX_DEBUG_DIR}/.build-id/${head}")

execute_process (COMMAND "${VYX_objcopy}" --only-keep-debug "${VYX_BINARY}" "${named}" COMMAND_ERROR_IS_FATAL ANY)
execute_process (COMMAND "${VYX_objcopy}" --strip-all --remove-section=.comment "--add-gnu-debuglink=${named}" "${VYX_INSTALLED}"
                 COMMAND_ERROR_IS_FATAL ANY)
file (COPY_FILE "${named}" "${VYX_DEBUG_DIR}/.build-id/${head}/${rest}.debug")
message (STATUS "Stripped: ${VYX_INSTALLED} (build ID ${id}; debug symbols in ${VYX_DEBUG_DIR}/.build-id/${head}/${rest}.debug)")
