#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace vyx::host
{
    /** The component state a host stores for a JUCE plug-in, taken apart: the plug-in's own block,
        then the wrapper's trailer (an int64 0, a "JUCEPrivateData" value tree, that tree's size as
        an int64 and the text "JUCEPrivateData").
    */
    struct SavedState
    {
        static SavedState parse (const juce::MemoryBlock& state);

        /** The plain value of a "PARAM" child of the plug-in's tree, by its "id". */
        std::optional<double> getValue (const juce::String& parameterId) const;

        juce::MemoryBlock pluginBlock;
        juce::ValueTree pluginTree; // read from pluginBlock
        bool pluginBlockIsOneTree = false; // the tree uses up the whole block
        juce::ValueTree privateData; // invalid if there is no trailer
    };
} // namespace vyx::host
