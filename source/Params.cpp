/*
 * Builds the plug-in's three float parameters and one switch, and the text shown for their values.
 * createLayout hands each float parameter a formatter, which the parameter calls when its value
 * has to be displayed.
 */
#include "Params.h"

namespace Params
{
    juce::String rateToText (float hertz, int)
    {
        return juce::String (hertz, 2) + " Hz";
    }

    juce::String percentToText (float percent, int)
    {
        return juce::String (static_cast<int> (percent)) + "%";
    }

    juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        auto floatParameter = [] (const char* id, const char* name, juce::NormalisableRange<float> range,
                                  float defaultValue, juce::String (*toText) (float, int))
        {
            return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, versionHint }, name, range, defaultValue,
                                                                juce::AudioParameterFloatAttributes().withStringFromValueFunction (toText));
        };

        std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
        // The braces hold start, end, step and skew. A skew of 0.5 gives the low rates more
        // travel: the middle of the control is 0.1 + 15.9 * 0.5^2 = 4.075 Hz, not 8.05.
        parameters.push_back (floatParameter (rate, "Rate", { 0.1f, 16.0f, 0.01f, 0.5f }, 5.0f, rateToText));
        parameters.push_back (floatParameter (depth, "Depth", { 0.0f, 100.0f, 0.1f, 1.0f }, 60.0f, percentToText));
        parameters.push_back (floatParameter (stereo, "Stereo", { 0.0f, 100.0f, 0.1f, 1.0f }, 0.0f, percentToText));
        parameters.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { bypass, versionHint }, "Bypass", false));

        return { parameters.begin(), parameters.end() };
    }
}
