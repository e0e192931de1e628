# The folder where scripts/setup.sh keeps its downloads and builds (the JUCE
# tree, the VST3 SDK's validator and example plug-ins): VYX_CACHE_DIR, as the
# script reads it from the environment.
if (DEFINED ENV{VYX_CACHE_DIR})
    set (_vyx_default_cache "$ENV{VYX_CACHE_DIR}")
else()
    set (_vyx_default_cache "$ENV{HOME}/.cache/vyx-tremolo")
endif()

set (VYX_CACHE_DIR "${_vyx_default_cache}" CACHE PATH "Where scripts/setup.sh keeps JUCE and the VST3 SDK")

# What the tests and benchmarks use from the VST3 SDK.
set (VYX_VST3_VALIDATOR "${VYX_CACHE_DIR}/vst3sdk/build/bin/Release/validator" CACHE FILEPATH "Steinberg's VST3 validator")
set (VYX_SDK_EXAMPLES_DIR "${VYX_CACHE_DIR}/vst3sdk/build-examples/VST3/Release" CACHE PATH "The VST3 SDK's example plug-ins")
