/*
 * Turns what a user types for programs and parameters into normalised values, asking the loaded
 * plug-in what it offers. resolveSettings puts the program first and the assignments after it in
 * their given order, and stops at the first error. The results only describe changes: nothing here
 * sets a value in the plug-in.
 */
#include "Settings.h"
#include "Numbers.h"
#include "Vst3Interfaces.h"

namespace vyx::host
{
    namespace
    {
        juce::String listParameters (const std::vector<ParameterInfo>& parameters)
        {
            juce::StringArray names;

            for (const auto& p : parameters)
                names.add (juce::String (p.id) + " " + p.title);

            return names.joinIntoString (", ");
        }

        bool namesParameter (const juce::String& key, const ParameterInfo& p)
        {
            // The ID is compared as text, so "007" does not match parameter 7. A key of digits can
            // still match a title.
            return (key.isNotEmpty() && key.containsOnly ("0123456789") && juce::String (p.id) == key) || p.title.equalsIgnoreCase (key);
        }
    } // namespace

    std::optional<juce::Range<double>> getPlainRange (const Vst3Instance& instance, juce::uint32 id)
    {
        // The texts may carry a unit, as in "0.10 Hz", so only the number they start with is read.
        const auto low = parseLeadingNumber (instance.getParameterText (id, 0.0));
        const auto high = parseLeadingNumber (instance.getParameterText (id, 1.0));

        if (! low || ! high)
            return {};

        // Puts the two ends in order, for a parameter whose shown value falls as the normalised
        // one rises.
        return juce::Range<double>::between (*low, *high);
    }

    Expected<Setting> resolveProgram (const Vst3Instance& instance, const juce::String& indexOrName)
    {
        const auto parameters = instance.getParameters();
        const auto programParameter = std::find_if (parameters.begin(), parameters.end(), [] (const auto& p)
                                                    { return (p.flags & Steinberg::Vst::ParameterInfo::kIsProgramChange) != 0; });

        if (programParameter == parameters.end())
            return Error::usage ("the plug-in has no programs");

        // The names are reached in two steps: the parameter's unit gives a program list ID, and
        // that list holds the names. If either link is missing, names stays empty and the lookup
        // below fails.
        juce::StringArray names;

        for (const auto& unit : instance.getUnits())
            if (unit.id == programParameter->unitId)
                for (const auto& list : instance.getProgramLists())
                    if (list.id == unit.programListId)
                        names = list.programs;

        // Names are tried before indices, so a program that is called "3" wins over the program at
        // index 3.
        auto index = names.indexOf (indexOrName.trim(), true);

        // Only plain digits count as an index, which excludes signs such as "+1" or "-1". An index
        // past the end becomes -1 and is reported as unknown.
        if (const auto number = parseWholeNumber (indexOrName); index < 0 && number && indexOrName.trim().containsOnly ("0123456789"))
            index = juce::isPositiveAndBelow (*number, names.size()) ? *number : -1;

        // The step count is the divisor below, so a parameter without steps has to be turned away
        // here.
        if (index < 0 || programParameter->stepCount <= 0)
            return Error::usage ("unknown program '" + indexOrName + "' (programs: 0-" + juce::String (names.size() - 1) + " or " + names.joinIntoString (", ") + ")");

        // With five programs and a step count of 4, index 2 becomes 2 / 4 = 0.5.
        const auto normalised = (double) index / (double) programParameter->stepCount;
        return Setting { programParameter->id, normalised, "Program = " + names[index], true };
    }

    Expected<Setting> resolveParameter (const Vst3Instance& instance, const juce::String& assignment)
    {
        if (! assignment.contains ("="))
            return Error::usage ("expected ID=VALUE after --set, got '" + assignment + "'");

        // The split is at the first "=", so any further one belongs to the value.
        const auto key = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto valueText = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
        const auto parameters = instance.getParameters();

        std::vector<ParameterInfo> matches;

        for (const auto& p : parameters)
            if (namesParameter (key, p))
                matches.push_back (p);

        if (matches.empty())
            return Error::usage ("unknown parameter '" + key + "' (parameters: " + listParameters (parameters) + ")");

        // Titles need not be unique, and picking one silently could change the wrong parameter.
        if (matches.size() > 1)
            return Error::usage ("parameter name '" + key + "' is ambiguous (" + listParameters (matches) + "); give its ID");

        const auto& p = matches.front();
        // The description uses the plug-in's own text for the resolved value, so it shows what the
        // plug-in makes of the input, not what was typed.
        const auto describe = [&] (double normalised) -> Expected<Setting>
        {
            return Setting { p.id, normalised, p.title + " = " + instance.getParameterText (p.id, normalised), (p.flags & Steinberg::Vst::ParameterInfo::kIsProgramChange) != 0 };
        };

        if (valueText.isEmpty())
            return Error::usage ("no value given for parameter '" + key + "'");

        if (p.stepCount > 0)
        {
            // A stepped parameter takes a step index or one of its value texts.
            if (parseNumber (valueText).has_value())
            {
                // Anything numeric is taken as a step index and does not go on to the text search:
                // "1.5" is an error here, even if a step shows that text.
                const auto step = parseWholeNumber (valueText);

                if (! step || *step < 0 || *step > p.stepCount)
                    return Error::usage ("value out of range: " + key + "=" + valueText + " (" + p.title + " takes a whole number from 0 to " + juce::String (p.stepCount) + ")");

                return describe ((double) *step / (double) p.stepCount);
            }

            // A step count of n means n + 1 values, hence the <=. An on/off parameter has a step
            // count of 1 and is asked for its texts at 0 and 1; the first match wins.
            for (int step = 0; step <= p.stepCount; ++step)
            {
                const auto normalised = (double) step / (double) p.stepCount;

                if (instance.getParameterText (p.id, normalised).equalsIgnoreCase (valueText))
                    return describe (normalised);
            }

            return Error::usage ("invalid value: " + key + "=" + valueText + " (" + p.title + " takes 0 to " + juce::String (p.stepCount) + ")");
        }

        // The whole text has to be a number, so "8" is accepted and "8 Hz" is not.
        const auto plain = parseNumber (valueText);

        if (! plain)
            return Error::usage ("invalid value: " + key + "=" + valueText + " (expected a number)");

        // Checking here gives an error that names the limits, whatever the plug-in's conversion
        // does with such a value. Without numeric texts there is no range, and the conversion
        // below decides alone.
        if (const auto range = getPlainRange (instance, p.id))
        {
            // Allows for rounding at the ends: a range of 0 to 20 gets 2e-8, and ranges shorter
            // than 1 get 1e-9.
            const auto tolerance = 1.0e-9 * juce::jmax (1.0, range->getLength());

            if (*plain < range->getStart() - tolerance || *plain > range->getEnd() + tolerance)
                return Error::usage ("value out of range: " + key + "=" + valueText + " (" + p.title + " takes " + juce::String (range->getStart()) + " to " + juce::String (range->getEnd()) + ")");
        }

        // The plug-in does the conversion, because its mapping from plain to normalised values
        // need not be linear.
        const auto normalised = instance.getNormalisedForText (p.id, valueText);

        if (! normalised || *normalised < 0.0 || *normalised > 1.0)
            return Error::usage ("invalid value: " + key + "=" + valueText + " (the plug-in does not accept it)");

        return describe (*normalised);
    }

    Expected<std::vector<Setting>> resolveSettings (const Vst3Instance& instance, const juce::String& program, const juce::StringArray& assignments)
    {
        std::vector<Setting> settings;

        if (program.isNotEmpty())
        {
            auto setting = resolveProgram (instance, program);

            if (setting.failed())
                return setting.getError();

            settings.push_back (setting.take());
        }

        // Repeated assignments to one parameter are all kept, in order.
        for (const auto& assignment : assignments)
        {
            auto setting = resolveParameter (instance, assignment);

            if (setting.failed())
                return setting.getError();

            settings.push_back (setting.take());
        }

        return settings;
    }
} // namespace vyx::host
