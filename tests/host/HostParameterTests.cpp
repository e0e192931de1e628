// Parameters, the program list and program changes, as the edit controller presents them.

#include "HostTestHelpers.h"

namespace hosttest
{
    namespace
    {
        using Flags = Steinberg::Vst::ParameterInfo;

        // The table is compared index by index, so the order in which the controller lists its
        // parameters matters as much as their contents. Adding, removing or moving a parameter has
        // to be matched here.
        TEST (HostParameters, ListedInOrderWithIdsTitlesFlagsAndSteps)
        {
            struct Expected
            {
                juce::uint32 id;
                const char* title;
                int flags, stepCount;
                const char* defaultText;
            };

            // Two parameters are both titled "Bypass"; only the id and kIsBypass tell the host's
            // bypass from the plug-in's own. A step count of 0 means continuous and n means n + 1
            // positions: 1 for a switch, 4 for the five programs.
            const Expected expected[] = { { ids::rate, "Rate", Flags::kCanAutomate, 0, "5.00 Hz" },
                                          { ids::depth, "Depth", Flags::kCanAutomate, 0, "60%" },
                                          { ids::stereo, "Stereo", Flags::kCanAutomate, 0, "0%" },
                                          { ids::bypass, "Bypass", Flags::kCanAutomate, 1, "Off" },
                                          { ids::hostBypass, "Bypass", Flags::kCanAutomate | Flags::kIsBypass, 1, "Off" },
                                          { ids::program, "Program", Flags::kCanAutomate | Flags::kIsProgramChange, 4, "Gentle" } };

            Loaded loaded;
            ASSERT_NE (loaded.instance, nullptr);
            const auto parameters = loaded.instance->getParameters();
            // Fatal on a mismatch, because the loop below uses the parameter count to index
            // expected.
            ASSERT_EQ (parameters.size(), std::size (expected));

            for (size_t i = 0; i < parameters.size(); ++i)
            {
                const auto& p = parameters[i];
                SCOPED_TRACE (expected[i].id);

                EXPECT_EQ (p.id, expected[i].id);
                EXPECT_EQ (p.title, expected[i].title);
                // The units field stays empty; "Hz" and "%" come as part of the value text
                // instead.
                EXPECT_EQ (p.units, "");
                EXPECT_EQ (p.flags, expected[i].flags);
                EXPECT_EQ (p.stepCount, expected[i].stepCount);
                EXPECT_EQ (p.unitId, 0);
                // The default is checked through its display text, which covers the normalised
                // default and its formatting in one go: a wrong default for rate would no longer
                // read "5.00 Hz".
                EXPECT_EQ (loaded.instance->getParameterText (p.id, p.defaultNormalised), expected[i].defaultText);
            }
        }

        TEST (HostParameters, ValueTextsAtTheEnds)
        {
            struct Case
            {
                juce::uint32 id;
                double normalised;
                const char* text;
            };

            // Rate is checked at both ends of its range, 0.10 to 16.00 Hz. Stereo at 0.5 must read
            // 50%.
            const Case cases[] = { { ids::rate, 0.0, "0.10 Hz" },
                                   { ids::rate, 1.0, "16.00 Hz" },
                                   { ids::depth, 1.0, "100%" },
                                   { ids::stereo, 0.5, "50%" },
                                   { ids::bypass, 1.0, "On" },
                                   { ids::hostBypass, 1.0, "On" } };

            Loaded loaded;
            ASSERT_NE (loaded.instance, nullptr);

            for (const auto& c : cases)
                EXPECT_EQ (loaded.instance->getParameterText (c.id, c.normalised), c.text) << c.id << " at " << c.normalised;
        }

        TEST (HostPrograms, FactoryPresetsInTheRootUnit)
        {
            Loaded loaded;
            ASSERT_NE (loaded.instance, nullptr);

            const auto units = loaded.instance->getUnits();
            ASSERT_EQ (units.size(), 1u);
            EXPECT_EQ (units[0].id, 0);
            // In VST3, a parent of -1 marks a unit without a parent, and id 0 is the root unit,
            // the one every parameter was listed under above.
            EXPECT_EQ (units[0].parentId, -1);
            EXPECT_EQ (units[0].name, "Root Unit");
            // The program list carries the same id as the program parameter, which ties the two
            // together. The ids are unsigned and the interface's list ids signed, hence the cast;
            // the value fits an int.
            EXPECT_EQ (units[0].programListId, (int) ids::program);

            const auto lists = loaded.instance->getProgramLists();
            ASSERT_EQ (lists.size(), 1u);
            EXPECT_EQ (lists[0].id, (int) ids::program);
            EXPECT_EQ (lists[0].name, "Factory Presets");
            // A name's position is its program index, so the order is checked too: Auto-Pan at
            // index 2 is what 0.5 selects below.
            EXPECT_EQ (lists[0].programs, juce::StringArray ({ "Gentle", "Choppy", "Auto-Pan", "Slow", "Wide Pan" }));
        }

        TEST (HostPrograms, ProgramParameterSelectsPresetAndShowsName)
        {
            // The selected program is floor (5 v), capped at 4; the text names the program nearest 4 v.
            struct Case
            {
                double normalised;
                Values selected;
                const char* text;
            };

            // Rate in Hz, then depth and stereo in percent, as each preset leaves them in the
            // saved state.
            const Values gentle { 4, 40, 0 }, choppy { 8, 90, 0 }, autoPan { 2, 80, 100 }, slow { 1, 50, 0 }, widePan { 3, 70, 100 };
            // At 0.19 the two rules disagree: floor (0.95) keeps program 0, Gentle, while 0.76
            // rounds to 1 and shows Choppy. At 0.2 the product reaches 1 and both give Choppy. At
            // 1.0 floor gives 5, which the cap brings back to 4.
            const Case cases[] = { { 0.0, gentle, "Gentle" },
                                   { 0.19, gentle, "Choppy" },
                                   { 0.2, choppy, "Choppy" },
                                   { 0.5, autoPan, "Auto-Pan" },
                                   { 0.75, slow, "Slow" },
                                   { 1.0, widePan, "Wide Pan" } };

            for (const auto& c : cases)
            {
                // A new instance for each case keeps the values of one preset from passing as the
                // result of the next.
                Loaded loaded;
                ASSERT_NE (loaded.instance, nullptr);
                const juce::String context ("program parameter at " + juce::String (c.normalised));

                // Start from another program, so that each case is a real change.
                EXPECT_TRUE (loaded.instance->setNormalised (ids::program, c.normalised < 0.5 ? 0.75 : 0.25).wasOk());
                EXPECT_TRUE (loaded.instance->setNormalised (ids::program, c.normalised).wasOk());

                // The selection is read from the saved state, the text from the controller, so
                // both sides of a program change are covered.
                expectValues (loaded.state(), c.selected, context);
                EXPECT_EQ (loaded.instance->getParameterText (ids::program, c.normalised), c.text) << context;
            }
        }

        // A fresh instance already stands at program 0, yet holds the parameter defaults (5, 60,
        // 0) rather than Gentle's values (4, 40, 0). Setting program 0 again must succeed and
        // leave those defaults alone.
        TEST (HostPrograms, SelectingTheCurrentProgramAppliesNothing)
        {
            Loaded loaded;
            ASSERT_NE (loaded.instance, nullptr);

            EXPECT_TRUE (loaded.instance->setNormalised (ids::program, 0.0).wasOk());
            expectValues (loaded.state(), { 5, 60, 0 }, "a fresh instance set to program 0");
        }

        TEST (HostPrograms, TypedProgramNameSelectsThatProgram)
        {
            Loaded loaded;
            ASSERT_NE (loaded.instance, nullptr);

            // Auto-Pan is index 2 of 0 to 4, so 2 / 4 = 0.5, which a double holds exactly; no
            // tolerance is needed. An unknown name gives no value at all instead of falling back
            // to some program.
            EXPECT_EQ (loaded.instance->getNormalisedForText (ids::program, "Auto-Pan"), 0.5);
            EXPECT_EQ (loaded.instance->getNormalisedForText (ids::program, "No Such Program"), std::nullopt);
        }
    } // namespace
} // namespace hosttest
