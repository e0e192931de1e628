#pragma once

#include "Expected.h"
#include "Vst3Instance.h"

namespace vyx::host
{
    /** One parameter change, resolved to what a VST3 host sends: an ID and a normalised value. */
    struct Setting
    {
        juce::uint32 id = 0;
        double normalised = 0.0;
        juce::String description; // e.g. "Rate = 8.00 Hz"
        bool isProgramChange = false; // the value selects a program
    };

    /** Resolves a program given by index or name (case-insensitive) to a value of the plug-in's
        program-change parameter. Fails for an unknown program. */
    Expected<Setting> resolveProgram (const Vst3Instance&, const juce::String& indexOrName);

    /** Resolves "ID=PLAIN": ID is a VST3 parameter ID or a title naming one parameter; PLAIN is a
        value in the units the plug-in shows (8 for "8.00 Hz"), a step index for a stepped
        parameter, or one of its value texts ("On"). Fails for an unknown parameter, a value the
        parameter cannot take or a malformed assignment. */
    Expected<Setting> resolveParameter (const Vst3Instance&, const juce::String& assignment);

    /** Resolves an optional program and then each assignment, in the order a host applies them. */
    Expected<std::vector<Setting>> resolveSettings (const Vst3Instance&, const juce::String& program, const juce::StringArray& assignments);

    /** The lowest and highest plain values a continuous parameter shows, read from its texts at 0
        and 1; empty if its texts are not numbers. */
    std::optional<juce::Range<double>> getPlainRange (const Vst3Instance&, juce::uint32 id);
} // namespace vyx::host
