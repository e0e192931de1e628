#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vyx::host
{
    /** The number a whole text spells ("2.5", "-1e3", " 48000 "), or nothing if the text is
        anything else ("fast", "2.5 Hz", "", "1.2.3"). */
    std::optional<double> parseNumber (const juce::String& text);

    /** The number a text starts with ("16.00 Hz" gives 16), if it starts with one. */
    std::optional<double> parseLeadingNumber (const juce::String& text);

    /** A whole number a text spells, or nothing if it spells anything else (a fraction too). */
    std::optional<int> parseWholeNumber (const juce::String& text);
} // namespace vyx::host
