# The tremolo's signal processing, free of JUCE: the plug-in links it, and so do its own tests
# and the benchmarks. The LFO's inner loops come in one build per instruction set, chosen at
# run time; the AVX2 and AVX-512 files alone are compiled for those instructions.
add_library (vyx_dsp STATIC
    source/dsp/LfoKernels.cpp
    source/dsp/LfoKernelsPortable.cpp
    source/dsp/LfoPhase.cpp
    source/dsp/TremoloEngine.cpp)

target_include_directories (vyx_dsp PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/source/dsp")
set_target_properties (vyx_dsp PROPERTIES POSITION_INDEPENDENT_CODE ON)

# Every float operation stays as written: a fused multiply-add would change the formula's bits.
target_compile_options (vyx_dsp PRIVATE -ffp-contract=off)

if (CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    target_sources (vyx_dsp PRIVATE source/dsp/LfoKernelsSse2.cpp source/dsp/LfoKernelsAvx2.cpp source/dsp/LfoKernelsAvx512.cpp)
    target_compile_definitions (vyx_dsp PRIVATE VYX_DSP_X86=1)
    set_source_files_properties (source/dsp/LfoKernelsAvx2.cpp PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma")
    set_source_files_properties (source/dsp/LfoKernelsAvx512.cpp PROPERTIES COMPILE_OPTIONS "-mavx512f;-mavx2;-mfma")
endif()

# Win64 with GCC: no aligned ymm or zmm access to the stack in the AVX2 and AVX-512 objects
# (windows/AvxStackCheck.cmake says why); checked each time the library is built.
if (WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    add_custom_command (TARGET vyx_dsp POST_BUILD
        COMMAND "${CMAKE_COMMAND}" "-DOBJDUMP=${CMAKE_OBJDUMP}" "-DOBJECTS=$<TARGET_OBJECTS:vyx_dsp>"
                -P "${CMAKE_CURRENT_LIST_DIR}/windows/AvxStackCheck.cmake"
        VERBATIM)
endif()
