// An instance on a stereo track: the controls Ardour lists, its factory presets, and controls set
// from Lua. Ardour lists each VST3 control from 0 to 1, as the controller's normalised value.

#include "DawHarness.h"

namespace dawtest
{
    namespace
    {
        TEST (DawInstance, NewSessionWithThePluginOnATrack)
        {
            // The driver's first step alone: a session, a stereo track, the plug-in on it. Ardour 9
            // takes the new track's route group as a shared pointer, where Ardour 7 and 8 take nil.
            const Sandbox sandbox ("new");
            const auto session = sandbox.folder ("session");
            const auto run = sandbox.lua ({ "new" }, session);
            EXPECT_TRUE (run.crashStack().isEmpty()) << run.describe() << "\n"
                                                     << run.crashStack().joinIntoString ("\n");
            EXPECT_TRUE (session.getChildFile ("daw.ardour").existsAsFile());
        }

        TEST (DawInstance, ControlsWithTheirDefaults)
        {
            const Sandbox sandbox ("controls");
            const auto run = sandbox.lua ({ "new", "params" }, sandbox.folder ("session"));
            ASSERT_TRUE (run.succeeded()) << run.describe() << "\n"
                                          << run.output;

            // The program parameter is not a control: Ardour offers the programs as presets.
            struct Expected
            {
                const char* label;
                double normal;
                bool toggled;
            };

            const Expected expected[] = { { "Rate", rateControl (5.0), false },
                                          { "Depth", percentControl (60.0), false },
                                          { "Stereo", 0.0, false },
                                          { "Bypass", 0.0, true },
                                          { "Bypass", 0.0, true } };

            const auto all = listings (run);
            ASSERT_EQ (all.size(), 1u);
            const auto& controls = all[0];
            ASSERT_EQ (controls.size(), std::size (expected));

            for (size_t i = 0; i < controls.size(); ++i)
            {
                SCOPED_TRACE ("control " + std::to_string (i));
                EXPECT_EQ (controls[i].label, expected[i].label);
                EXPECT_EQ (controls[i].lower, 0.0);
                EXPECT_EQ (controls[i].upper, 1.0);
                EXPECT_NEAR (controls[i].normal, expected[i].normal, 1.0e-6);
                EXPECT_NEAR (controls[i].value, expected[i].normal, 1.0e-6);
                EXPECT_EQ (controls[i].toggled, expected[i].toggled);
            }
        }

        TEST (DawInstance, FactoryPresetsByNameEachSettingItsValues)
        {
            struct Case
            {
                const char* name;
                Settings settings;
            };

            // Each one a change from the one before: choosing the program that is already current
            // (Gentle, on a new instance) sets nothing.
            const Case cases[] = { { "Wide Pan", { 3, 70, 100 } },
                                   { "Gentle", { 4, 40, 0 } },
                                   { "Choppy", { 8, 90, 0 } },
                                   { "Auto-Pan", { 2, 80, 100 } },
                                   { "Slow", { 1, 50, 0 } } };

            juce::StringArray steps { "new", "presets" };

            for (const auto& c : cases)
                steps.addArray ({ juce::String ("preset ") + c.name, "params" });

            const Sandbox sandbox ("presets");
            const auto run = sandbox.lua (steps, sandbox.folder ("session"));
            ASSERT_TRUE (run.succeeded()) << run.describe() << "\n"
                                          << run.output;

            const auto presets = run.records ("preset");
            const char* const names[] = { "Gentle", "Choppy", "Auto-Pan", "Slow", "Wide Pan" };
            ASSERT_EQ (presets.size(), std::size (names)) << run.output;

            for (size_t i = 0; i < presets.size(); ++i)
                EXPECT_EQ (presets[i].joinIntoString ("|"), juce::String (i) + "|" + names[i]);

            const auto all = listings (run);
            ASSERT_EQ (all.size(), std::size (cases));

            for (size_t i = 0; i < all.size(); ++i)
                expectSettings (all[i], cases[i].settings, juce::String ("after preset ") + cases[i].name);
        }

        TEST (DawInstance, ChoosingTheCurrentProgramSetsNothing)
        {
            const Sandbox sandbox ("current-program");
            const auto run = sandbox.lua ({ "new", "preset Gentle", "params" }, sandbox.folder ("session"));
            ASSERT_TRUE (run.succeeded()) << run.describe() << "\n"
                                          << run.output;

            const auto all = listings (run);
            ASSERT_EQ (all.size(), 1u);
            expectSettings (all[0], { 5, 60, 0 }, "a new instance after choosing Gentle");
        }

        TEST (DawInstance, LuaSetsEachControl)
        {
            const Sandbox sandbox ("lua-set");
            const auto run = sandbox.lua ({ "new",
                                            "set 0 " + juce::String (rateControl (7.5), 9),
                                            "set 1 0.35",
                                            "set 2 0.5",
                                            "set 3 1",
                                            "set 4 1",
                                            "params" },
                                          sandbox.folder ("session"));
            ASSERT_TRUE (run.succeeded()) << run.describe() << "\n"
                                          << run.output;

            const auto all = listings (run);
            ASSERT_EQ (all.size(), 1u);
            ASSERT_EQ (all[0].size(), 5u);
            expectSettings (all[0], { 7.5, 35, 50 }, "after setting them from Lua");
            EXPECT_EQ (all[0][3].value, 1.0);
            EXPECT_EQ (all[0][4].value, 1.0);
        }

        TEST (DawInstance, UserPresetLoad)
        {
            // Ardour 7.3 hangs for good when it loads a user preset (.vstpreset) of this plug-in.
            // It holds its processing lock while it hands the preset to the plug-in, and takes it
            // again when the plug-in reports its new values (see "Known host issues" in the
            // README); Ardour 8 no longer does.
            if (ardour().version < 8)
                GTEST_SKIP() << "Ardour 7.3 hangs loading a user preset";

            const Settings mine { 7.5, 35, 50 };
            const Sandbox sandbox ("user-preset");
            const auto run = sandbox.lua ({ "new",
                                            "set 0 " + juce::String (rateControl (mine.rate), 9),
                                            "set 1 " + juce::String (percentControl (mine.depth), 9),
                                            "set 2 " + juce::String (percentControl (mine.stereo), 9),
                                            "save-preset Mine",
                                            "preset Choppy",
                                            "params",
                                            "preset Mine",
                                            "params" },
                                          sandbox.folder ("session"));
            ASSERT_TRUE (run.succeeded()) << run.describe() << "\n"
                                          << run.output;

            // Saved as a user would find it: a .vstpreset file in the plug-in's folder of presets.
            const auto files = sandbox.homeFolder().getChildFile (".vst3/presets").findChildFiles (juce::File::findFiles, true, "Mine.vstpreset");
            EXPECT_EQ (files.size(), 1) << "no user preset file was written";

            const auto all = listings (run);
            ASSERT_EQ (all.size(), 2u);
            expectSettings (all[0], { 8, 90, 0 }, "after the factory preset Choppy");
            expectSettings (all[1], mine, "after loading the user preset");
        }
    } // namespace
} // namespace dawtest
