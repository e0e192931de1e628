/*
 * Splits a stored state into the plug-in's block and the wrapper's private tree, working from the
 * end backwards because the only marker is the text there. What remains in front is then read as
 * the plug-in's own tree, in which getValue looks up parameters.
 */
#include "SavedState.h"

#include <cstring>

namespace vyx::host
{
    SavedState SavedState::parse (const juce::MemoryBlock& state)
    {
        static constexpr char magic[] = "JUCEPrivateData";
        constexpr auto magicSize = sizeof (magic) - 1;
        constexpr auto sizeField = sizeof (juce::int64);

        SavedState result;
        auto pluginSize = state.getSize();
        const auto* bytes = static_cast<const char*> (state.getData());

        // The size test comes first, so that a short or empty state is never read before its
        // start.
        if (state.getSize() >= magicSize + 2 * sizeField && std::memcmp (bytes + state.getSize() - magicSize, magic, magicSize) == 0)
        {
            juce::int64 privateSize = 0;
            std::memcpy (&privateSize, bytes + state.getSize() - magicSize - sizeField, sizeField);
            privateSize = (juce::int64) juce::ByteOrder::swapIfBigEndian ((juce::uint64) privateSize);

            const auto trailerSize = (size_t) privateSize + magicSize + 2 * sizeField;

            // If the stored size cannot fit, the whole state counts as the plug-in's block.
            // Otherwise, in 531 bytes with a private tree of 100, the trailer takes 100 + 15 + 16
            // = 131, which leaves 400 for the plug-in, and the tree starts at 408.
            if (privateSize >= 0 && trailerSize <= state.getSize())
            {
                pluginSize = state.getSize() - trailerSize;
                result.privateData = juce::ValueTree::readFromData (bytes + pluginSize + sizeField, (size_t) privateSize);
            }
        }

        result.pluginBlock = juce::MemoryBlock (bytes, pluginSize);

        juce::MemoryInputStream in (result.pluginBlock, false);
        result.pluginTree = juce::ValueTree::readFromStream (in);
        // The stream's position shows how much the tree used; bytes left over make this false.
        result.pluginBlockIsOneTree = result.pluginTree.isValid() && in.getPosition() == (juce::int64) pluginSize;
        return result;
    }

    std::optional<double> SavedState::getValue (const juce::String& parameterId) const
    {
        // As the framework binds a parameter: the last child whose "id", as text, is the ID.
        // (getChildWithProperty would compare loosely: a double 0 equals "rate".)
        juce::ValueTree child;

        // No early exit: with duplicate IDs the last one has to win.
        for (const auto& candidate : pluginTree)
            if (candidate["id"].toString() == parameterId)
                child = candidate;

        if (! child.isValid() || ! child.hasProperty ("value"))
            return {};

        return (double) child["value"];
    }
} // namespace vyx::host
