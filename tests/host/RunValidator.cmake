# Runs Steinberg's VST3 validator in extensive mode on a bundle and fails unless it exits with 0,
# reports "0 tests failed" and prints no "ERROR:" line, and neither the plug-in's checks nor a
# sanitizer report anything.
#   cmake -DVALIDATOR=<path> -DBUNDLE=<path> [-DPRELOAD=<asan runtime> -DSUPPRESSIONS=<dir>] [-DEMULATOR=wine] -P RunValidator.cmake
# (EMULATOR runs a validator built for another system, e.g. the Windows one under Wine.)
if (NOT EXISTS "${VALIDATOR}")
    message (FATAL_ERROR "The VST3 validator is missing at ${VALIDATOR}; scripts/setup.sh builds it.")
endif()

if (NOT EXISTS "${BUNDLE}")
    message (FATAL_ERROR "The bundle is missing: ${BUNDLE}")
endif()

set (environment)
if (PRELOAD)
    set (environment "${CMAKE_COMMAND}" -E env "LD_PRELOAD=${PRELOAD}"
         "ASAN_OPTIONS=halt_on_error=1:detect_leaks=1"
         "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=${SUPPRESSIONS}/ubsan.supp"
         "LSAN_OPTIONS=suppressions=${SUPPRESSIONS}/lsan.supp")
endif()

execute_process (COMMAND ${environment} ${EMULATOR} "${VALIDATOR}" -e "${BUNDLE}"
                 OUTPUT_VARIABLE output
                 ERROR_VARIABLE output
                 RESULT_VARIABLE result
                 TIMEOUT 600)

string (REGEX MATCH "[0-9]+ tests passed, [0-9]+ tests failed" summary "${output}")
string (REGEX MATCHALL "(^|\n)[^\n]*ERROR:[^\n]*" errors "${output}")

# The plug-in's own checks (leaks, assertions) and a sanitizer's reports come from inside the
# validator's process.
string (REGEX MATCHALL "JUCE Assertion failure[^\n]*|Leaked objects[^\n]*|[^\n]*runtime error: [^\n]*|[^\n]*(ERROR|WARNING): [A-Za-z]*Sanitizer[^\n]*" checks "${output}")
list (APPEND errors ${checks})

if (NOT result EQUAL 0 OR NOT summary MATCHES " 0 tests failed" OR errors)
    message ("${output}")
    message (FATAL_ERROR "The validator failed (exit ${result}; ${summary}):\n${errors}")
endif()

message (STATUS "validator: ${summary}")
