#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Params
{
    // Parameter identifiers. Hosts and saved projects know the parameters by these.
    inline constexpr const char* rate = "rate";
    inline constexpr const char* depth = "depth";
    inline constexpr const char* stereo = "stereo";
    inline constexpr const char* bypass = "bypass";

    inline constexpr int versionHint = 1;

    /** "5.00 Hz": two decimals and the unit. The length limit is ignored. */
    juce::String rateToText (float hertz, int maximumLength);

    /** "59%": the value truncated toward zero. The length limit is ignored. */
    juce::String percentToText (float percent, int maximumLength);

    juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
}
