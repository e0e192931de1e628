#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace Presets
{
    /** A factory preset: plain parameter values, applied in the order given. */
    struct Preset
    {
        juce::String name;
        std::vector<std::pair<juce::String, float>> values;
    };

    /** The five factory presets, built on first use and never changed. */
    const std::vector<Preset>& getFactoryPresets();
}
