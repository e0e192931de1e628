# Sanitizer builds, each in a build folder of its own (scripts/test.sh makes both):
#   -DVYX_SANITIZERS=address   AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer,
#                              plus libFuzzer's coverage so that the fuzz targets build here too
#   -DVYX_SANITIZERS=thread    ThreadSanitizer
# Everything is compiled with them: JUCE, the plug-in, the host library and the tests. Needs clang.
set (VYX_SANITIZERS "" CACHE STRING "Sanitizers for every target: address, thread or empty")
set_property (CACHE VYX_SANITIZERS PROPERTY STRINGS "" address thread)

# Every program of a sanitizer build, whichever folder made it (the tests, the tools, the
# framework's helpers), takes the default options below: it halts at its first report. Called
# once, after every target exists.
function (vyx_give_every_program_the_sanitizer_options directory)
    if (NOT TARGET vyx_sanitizer_options)
        return()
    endif()

    get_property (targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)

    foreach (target IN LISTS targets)
        get_target_property (type ${target} TYPE)

        if (type STREQUAL "EXECUTABLE")
            target_link_libraries (${target} PRIVATE vyx_sanitizer_options)
        endif()
    endforeach()

    get_property (subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)

    foreach (subdirectory IN LISTS subdirectories)
        vyx_give_every_program_the_sanitizer_options ("${subdirectory}")
    endforeach()
endfunction()

if (NOT VYX_SANITIZERS)
    return()
endif()

if (NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message (FATAL_ERROR "VYX_SANITIZERS needs clang (configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang).")
endif()

if (VYX_SANITIZERS STREQUAL "address")
    # UndefinedBehaviorSanitizer stays recoverable so that its suppressions apply; the test
    # programs' options halt on any other report. The bundle takes the runtime from the program
    # that loads it: a host that is not instrumented (Steinberg's validator) preloads the shared one.
    set (_vyx_sanitizer_flags -fsanitize=address,undefined)
    set (_vyx_coverage_flags -fsanitize=fuzzer-no-link)
    execute_process (COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libclang_rt.asan-x86_64.so
                     OUTPUT_VARIABLE VYX_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)

    # Without it the validator, which is not instrumented, could not load the bundle.
    if (NOT IS_ABSOLUTE "${VYX_ASAN_RUNTIME}" OR NOT EXISTS "${VYX_ASAN_RUNTIME}")
        message (FATAL_ERROR "clang's AddressSanitizer runtime was not found (scripts/setup.sh --for-tests installs libclang-rt-14-dev).")
    endif()
elseif (VYX_SANITIZERS STREQUAL "thread")
    set (_vyx_sanitizer_flags -fsanitize=thread)
    set (_vyx_coverage_flags)
else()
    message (FATAL_ERROR "VYX_SANITIZERS must be address or thread, not ${VYX_SANITIZERS}")
endif()

# The runtimes name the functions in a report through llvm-symbolizer, found on the PATH by that
# name; without it every suppression (they go by function) matches nothing.
find_program (VYX_LLVM_SYMBOLIZER llvm-symbolizer)
if (NOT VYX_LLVM_SYMBOLIZER)
    message (FATAL_ERROR "llvm-symbolizer was not found: the sanitizers' suppressions need it (scripts/setup.sh --for-tests installs llvm).")
endif()

add_compile_options (${_vyx_sanitizer_flags} ${_vyx_coverage_flags} -fno-omit-frame-pointer -g1)
add_link_options (${_vyx_sanitizer_flags})

# Defaults for every program: halt on the first report, and the reviewed suppressions.
add_library (vyx_sanitizer_options OBJECT "${CMAKE_SOURCE_DIR}/tests/sanitizers/SanitizerOptions.cpp")
target_compile_definitions (vyx_sanitizer_options PRIVATE
    VYX_SUPPRESSIONS_DIR="${CMAKE_SOURCE_DIR}/tests/sanitizers")
