#pragma once

#include "Vst3Module.h"

namespace vyx::host
{
    /** One parameter change, resolved to what a VST3 host sends: an ID and a normalised value. */
    struct Setting
    {
        juce::uint32 id = 0;
        double normalised = 0.0;
        juce::String description; // e.g. "Rate = 8.00 Hz"
    };

    /** Resolves a program given by index or name (case-insensitive) to a value of the plug-in's
        program-change parameter. Sets the error for an unknown program. */
    std::optional<Setting> resolveProgram (const Vst3Instance&, const juce::String& indexOrName, juce::String& error);

    /** Resolves "ID=PLAIN": ID is a VST3 parameter ID or a title naming one parameter; PLAIN is a
        value in the units the plug-in shows (8 for "8.00 Hz"), a step index for a stepped
        parameter, or one of its value texts ("On"). Sets the error for an unknown parameter, a
        value the parameter cannot take or a malformed assignment. */
    std::optional<Setting> resolveParameter (const Vst3Instance&, const juce::String& assignment, juce::String& error);

    /** The lowest and highest plain values a continuous parameter shows, read from its texts at 0
        and 1; empty if its texts are not numbers. */
    std::optional<juce::Range<double>> getPlainRange (const Vst3Instance&, juce::uint32 id);
} // namespace vyx::host
