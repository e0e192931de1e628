/*
 * Turns text into numbers through one strict parser: parseLeadingNumber shortens the text for it
 * and parseWholeNumber narrows its result.
 */
#include "Numbers.h"

#include <cmath>
#include <cstdlib>

namespace vyx::host
{
    std::optional<double> parseNumber (const juce::String& text)
    {
        const auto trimmed = text.trim();

        // The filter keeps out spellings strtod would accept, such as "inf", "nan" and "0x10".
        if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
            return {};

        // strtod in the "C" locale, with the whole text used up and a finite result.
        const auto utf8 = trimmed.toStdString();
        char* end = nullptr;
        const auto value = std::strtod (utf8.c_str(), &end);

        if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
            return {};

        return value;
    }

    std::optional<double> parseLeadingNumber (const juce::String& text)
    {
        // Without "e" in the set an exponent is cut off: "2e3" gives 2.
        return parseNumber (text.trim().initialSectionContainingOnly ("0123456789.-+"));
    }

    std::optional<int> parseWholeNumber (const juce::String& text)
    {
        const auto value = parseNumber (text);

        // Tested before the cast, which is undefined for a double that int cannot hold.
        if (! value || ! juce::exactlyEqual (*value, std::floor (*value)) || std::abs (*value) > (double) std::numeric_limits<int>::max())
            return {};

        return (int) *value;
    }
} // namespace vyx::host
