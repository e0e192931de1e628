/*
 * Turns what the module and the instance report into nested juce::var objects and arrays.
 * describeModule is the entry point and calls a helper for each larger section; the helpers loop
 * over a list and build an object per entry with makeObject. Most fields are copied as they are,
 * while value texts, layouts and sample sizes come from putting questions to the instance. The key
 * strings are the output format, so renaming one changes what readers of the JSON find.
 */
#include "InfoJson.h"
#include "Vst3Interfaces.h"

namespace vyx::host
{
    namespace
    {
        using Object = juce::DynamicObject;

        // Properties keep the order in which they are listed, and so does the JSON written from
        // them. A name given twice would keep only the later value.
        juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> properties)
        {
            auto object = new Object();

            for (const auto& [name, value] : properties)
                object->setProperty (name, value);

            // The var takes the first reference to the object and owns it from here on; until then
            // nothing else would free it.
            return juce::var (object);
        }

        // An empty list becomes an empty array, not a null, so readers can loop over it without a
        // check.
        juce::var toArray (const juce::StringArray& strings)
        {
            juce::Array<juce::var> array;

            for (const auto& s : strings)
                array.add (s);

            return array;
        }

        juce::var describeClasses (const Vst3Module& module)
        {
            juce::Array<juce::var> classes;

            // The flags are widened to int64 because juce::var has no unsigned 32-bit type.
            for (const auto& c : module.getClasses())
                classes.add (makeObject ({ { "index", c.index },
                                           { "category", c.category },
                                           { "name", c.name },
                                           { "classFlags", (juce::int64) c.classFlags },
                                           { "subCategories", c.subCategories },
                                           { "vendor", c.vendor },
                                           { "version", c.version },
                                           { "sdkVersion", c.sdkVersion },
                                           { "cardinality", c.cardinality },
                                           { "classId", c.classId },
                                           { "unicodeInfoMatches", c.unicodeInfoMatches } }));

            return classes;
        }

        juce::var describeParameters (const Vst3Instance& instance)
        {
            juce::Array<juce::var> parameters;

            for (const auto& p : instance.getParameters())
            {
                juce::Array<juce::var> texts;

                // Samples the plug-in's own formatting at five even positions, without setting the
                // parameter. A switch (stepCount 1) has only two values, so some of its texts
                // repeat.
                for (auto position : { 0.0, 0.25, 0.5, 0.75, 1.0 })
                    texts.add (makeObject ({ { "normalised", position }, { "text", instance.getParameterText (p.id, position) } }));

                // VST3 parameter IDs are unsigned 32-bit: int64 keeps 4000000000 as it is, where
                // int would turn it into -294967296. The default's text is asked for separately,
                // since a default such as 0.3 is none of the five positions.
                parameters.add (makeObject ({ { "id", (juce::int64) p.id },
                                              { "title", p.title },
                                              { "shortTitle", p.shortTitle },
                                              { "units", p.units },
                                              { "stepCount", p.stepCount },
                                              { "defaultNormalised", p.defaultNormalised },
                                              { "defaultText", instance.getParameterText (p.id, p.defaultNormalised) },
                                              { "unitId", p.unitId },
                                              { "flags", p.flags },
                                              { "flagNames", toArray (describeParameterFlags (p.flags)) },
                                              { "texts", texts } }));
            }

            return parameters;
        }

        // The units are a flat list. A reader rebuilds the tree from parentId, finds a unit's
        // programs through programListId, and matches parameters to units by their unitId.
        juce::var describeUnits (const Vst3Instance& instance)
        {
            juce::Array<juce::var> units;

            for (const auto& u : instance.getUnits())
                units.add (makeObject ({ { "id", u.id }, { "parentId", u.parentId }, { "name", u.name }, { "programListId", u.programListId } }));

            return units;
        }

        juce::var describeProgramLists (const Vst3Instance& instance)
        {
            juce::Array<juce::var> lists;

            // Programs are given by name only; a program's place in the array is its index in the
            // list.
            for (const auto& l : instance.getProgramLists())
                lists.add (makeObject ({ { "id", l.id }, { "name", l.name }, { "programs", toArray (l.programs) } }));

            return lists;
        }

        // Each yes-or-no field is written as a word, so a bus that is not audio reads "event" and
        // one that is not main reads "aux".
        juce::var describeBuses (const Vst3Instance& instance)
        {
            juce::Array<juce::var> buses;

            for (const auto& b : instance.getBuses())
                buses.add (makeObject ({ { "name", b.name },
                                         { "direction", b.isInput ? "input" : "output" },
                                         { "mediaType", b.isAudio ? "audio" : "event" },
                                         { "busType", b.isMain ? "main" : "aux" },
                                         { "channelCount", b.channelCount },
                                         { "defaultActive", b.isDefaultActive } }));

            return buses;
        }

        // Tries every pairing of the three candidates, nine in all, with the input in the outer
        // loop: mono to mono, mono to stereo, mono to 5.1, then the same for stereo and 5.1. A
        // refusal is a result here, recorded as accepted: false, and does not end the loop.
        juce::var describeLayouts (Vst3Instance& instance)
        {
            using namespace Steinberg::Vst;

            struct Candidate
            {
                const char* name;
                SpeakerArrangement arrangement;
            };

            const Candidate candidates[] = { { "mono", SpeakerArr::kMono },
                                             { "stereo", SpeakerArr::kStereo },
                                             { "5.1", SpeakerArr::k51 } };

            juce::Array<juce::var> layouts;

            for (const auto& in : candidates)
                for (const auto& out : candidates)
                    layouts.add (makeObject ({ { "input", in.name },
                                               { "output", out.name },
                                               { "accepted", instance.acceptsArrangement (in.arrangement, out.arrangement) } }));

            return layouts;
        }
    } // namespace

    juce::StringArray describeParameterFlags (int flags)
    {
        using Info = Steinberg::Vst::ParameterInfo;

        // The table's order decides the order of the names. A set bit with no entry here adds no
        // name, but it still shows in the raw "flags" number that describeParameters writes beside
        // them. For example, 65537 is 1 + 65536, which gives "automatable" and "bypass".
        static const std::pair<int, const char*> names[] = { { Info::kCanAutomate, "automatable" },
                                                             { Info::kIsReadOnly, "readOnly" },
                                                             { Info::kIsWrapAround, "wrapAround" },
                                                             { Info::kIsList, "list" },
                                                             { Info::kIsHidden, "hidden" },
                                                             { Info::kIsProgramChange, "programChange" },
                                                             { Info::kIsBypass, "bypass" } };
        juce::StringArray result;

        for (const auto& [flag, name] : names)
            if ((flags & flag) != 0)
                result.add (name);

        return result;
    }

    juce::var describeModule (const Vst3Module& module, Vst3Instance& instance)
    {
        const auto factory = module.getFactoryInfo();

        // Fetched once, as both compatibility entries below are made from it. It may hold an
        // error, so it is tested before each use.
        const auto compatibility = module.getCompatibilityJson();

        // A module without compatibility JSON does not fail the whole description:
        // "compatibilityJson" is then null and "compatibility" holds the error message as a
        // string. Otherwise the first holds the raw text and the second the parsed tree, which is
        // null if the text is not valid JSON.
        return makeObject ({ { "factory", makeObject ({ { "vendor", factory.vendor },
                                                        { "url", factory.url },
                                                        { "email", factory.email },
                                                        { "flags", factory.flags } }) },
                             { "classes", describeClasses (module) },
                             { "parameters", describeParameters (instance) },
                             { "units", describeUnits (instance) },
                             { "programLists", describeProgramLists (instance) },
                             { "buses", describeBuses (instance) },
                             { "layouts", describeLayouts (instance) },
                             { "sampleSizes", makeObject ({ { "32", instance.canProcessSampleSize (Steinberg::Vst::kSample32) },
                                                            { "64", instance.canProcessSampleSize (Steinberg::Vst::kSample64) } }) },
                             { "compatibilityJson", compatibility ? juce::var (*compatibility) : juce::var() },
                             { "compatibility", compatibility ? juce::JSON::parse (*compatibility) : juce::var (compatibility.getErrorMessage()) } });
    }
} // namespace vyx::host
