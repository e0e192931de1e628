#include "Settings.h"
#include "Vst3Interfaces.h"

namespace vyx::host
{
    namespace
    {
        bool isNumber (const juce::String& text)
        {
            const auto t = text.trim();
            return t.isNotEmpty() && t.containsOnly ("0123456789.-+eE") && t.containsAnyOf ("0123456789");
        }

        /** The number a value text starts with ("16.00 Hz" -> 16), if it starts with one. */
        std::optional<double> leadingNumber (const juce::String& text)
        {
            const auto number = text.trim().initialSectionContainingOnly ("0123456789.-+");
            return isNumber (number) ? std::optional<double> (number.getDoubleValue()) : std::nullopt;
        }

        juce::String listParameters (const std::vector<ParameterInfo>& parameters)
        {
            juce::StringArray names;

            for (const auto& p : parameters)
                names.add (juce::String (p.id) + " " + p.title);

            return names.joinIntoString (", ");
        }
    } // namespace

    std::optional<juce::Range<double>> getPlainRange (const Vst3Instance& instance, juce::uint32 id)
    {
        const auto low = leadingNumber (instance.getParameterText (id, 0.0));
        const auto high = leadingNumber (instance.getParameterText (id, 1.0));

        if (! low || ! high)
            return {};

        return juce::Range<double>::between (*low, *high);
    }

    std::optional<Setting> resolveProgram (const Vst3Instance& instance, const juce::String& indexOrName, juce::String& error)
    {
        const auto parameters = instance.getParameters();
        const auto programParameter = std::find_if (parameters.begin(), parameters.end(), [] (const auto& p)
                                                    { return (p.flags & Steinberg::Vst::ParameterInfo::kIsProgramChange) != 0; });

        if (programParameter == parameters.end())
        {
            error = "the plug-in has no programs";
            return {};
        }

        juce::StringArray names;

        for (const auto& unit : instance.getUnits())
            if (unit.id == programParameter->unitId)
                for (const auto& list : instance.getProgramLists())
                    if (list.id == unit.programListId)
                        names = list.programs;

        auto index = names.indexOf (indexOrName.trim(), true);

        if (index < 0 && indexOrName.trim().containsOnly ("0123456789") && indexOrName.trim().isNotEmpty())
        {
            const auto number = indexOrName.trim().getIntValue();
            index = juce::isPositiveAndBelow (number, names.size()) ? number : -1;
        }

        if (index < 0 || programParameter->stepCount <= 0)
        {
            error = "unknown program '" + indexOrName + "' (programs: 0-" + juce::String (names.size() - 1) + " or " + names.joinIntoString (", ") + ")";
            return {};
        }

        const auto normalised = (double) index / (double) programParameter->stepCount;
        return Setting { programParameter->id, normalised, "Program = " + names[index] };
    }

    std::optional<Setting> resolveParameter (const Vst3Instance& instance, const juce::String& assignment, juce::String& error)
    {
        if (! assignment.contains ("="))
        {
            error = "expected ID=VALUE after --set, got '" + assignment + "'";
            return {};
        }

        const auto key = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto valueText = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
        const auto parameters = instance.getParameters();

        std::vector<ParameterInfo> matches;

        for (const auto& p : parameters)
            if ((key.containsOnly ("0123456789") && key.isNotEmpty() && juce::String (p.id) == key) || p.title.equalsIgnoreCase (key))
                matches.push_back (p);

        if (matches.empty())
        {
            error = "unknown parameter '" + key + "' (parameters: " + listParameters (parameters) + ")";
            return {};
        }

        if (matches.size() > 1)
        {
            error = "parameter name '" + key + "' is ambiguous (" + listParameters (matches) + "); give its ID";
            return {};
        }

        const auto& p = matches.front();
        const auto describe = [&] (double normalised)
        {
            return Setting { p.id, normalised, p.title + " = " + instance.getParameterText (p.id, normalised) };
        };

        if (valueText.isEmpty())
        {
            error = "no value given for parameter '" + key + "'";
            return {};
        }

        if (p.stepCount > 0)
        {
            // A stepped parameter takes a step index or one of its value texts.
            if (isNumber (valueText))
            {
                const auto step = valueText.getDoubleValue();

                if (step < 0.0 || step > (double) p.stepCount || step != std::floor (step))
                {
                    error = "value out of range: " + key + "=" + valueText + " (" + p.title + " takes a whole number from 0 to " + juce::String (p.stepCount) + ")";
                    return {};
                }

                return describe (step / (double) p.stepCount);
            }

            for (int step = 0; step <= p.stepCount; ++step)
            {
                const auto normalised = (double) step / (double) p.stepCount;

                if (instance.getParameterText (p.id, normalised).equalsIgnoreCase (valueText))
                    return describe (normalised);
            }

            error = "invalid value: " + key + "=" + valueText + " (" + p.title + " takes 0 to " + juce::String (p.stepCount) + ")";
            return {};
        }

        if (! isNumber (valueText))
        {
            error = "invalid value: " + key + "=" + valueText + " (expected a number)";
            return {};
        }

        const auto plain = valueText.getDoubleValue();

        if (const auto range = getPlainRange (instance, p.id))
        {
            const auto tolerance = 1.0e-9 * juce::jmax (1.0, range->getLength());

            if (plain < range->getStart() - tolerance || plain > range->getEnd() + tolerance)
            {
                error = "value out of range: " + key + "=" + valueText + " (" + p.title + " takes " + juce::String (range->getStart()) + " to " + juce::String (range->getEnd()) + ")";
                return {};
            }
        }

        const auto normalised = instance.getNormalisedForText (p.id, valueText);

        if (! normalised || *normalised < 0.0 || *normalised > 1.0)
        {
            error = "invalid value: " + key + "=" + valueText + " (the plug-in does not accept it)";
            return {};
        }

        return describe (*normalised);
    }
} // namespace vyx::host
