// Save a session, reopen it in a fresh Ardour process: the values come back, in Ardour's controls
// and in the audio. Ardour saves an instance as its controls' values (Port) and the plug-in's
// state (chunk); with the last preset chosen it also saves that preset's URI, and on reopening
// it selects that program through the program parameter before it restores the rest.

#include "DawHarness.h"

namespace dawtest
{
    namespace
    {
        constexpr float generatorLevel = 0.5f;
        constexpr int exportLength = 48000;

        /** What of the saved instance Ardour is given back. */
        enum class Saved
        {
            asIs,
            portsOnly, // without the plug-in's state
            stateOnly // without the controls' values
        };

        struct ReopenCase
        {
            const char* name;
            juce::StringArray edits; // after "new", before "save"
            Saved saved;
            Settings expected;
            const char* lastPreset; // the end of the preset URI that Ardour saves, or null
            bool editedSincePreset;
        };

        std::ostream& operator<< (std::ostream& stream, const ReopenCase& c)
        {
            return stream << c.name;
        }

        juce::StringArray setAll (Settings s)
        {
            return { "set 0 " + juce::String (rateControl (s.rate), 9),
                     "set 1 " + juce::String (percentControl (s.depth), 9),
                     "set 2 " + juce::String (percentControl (s.stereo), 9) };
        }

        juce::StringArray concat (juce::StringArray a, const juce::StringArray& b)
        {
            a.addArray (b);
            return a;
        }

        /** The instance's element in the session file. */
        juce::XmlElement* findInstance (juce::XmlElement& element)
        {
            if (element.hasTagName ("vst3"))
                return &element;

            for (auto* child : element.getChildIterator())
                if (auto* found = findInstance (*child))
                    return found;

            return nullptr;
        }

        /** The settings in the run's one listing of the controls. */
        void expectListed (const Run& run, Settings expected, const char* when)
        {
            const auto all = listings (run);
            ASSERT_EQ (all.size(), 1u) << when;
            expectSettings (all[0], expected, when);
        }

        class DawReopen : public testing::TestWithParam<ReopenCase>
        {
        };

        TEST_P (DawReopen, ValuesComeBackInAFreshProcess)
        {
            const auto& c = GetParam();

            // Ardour 8 and 9 select the saved program first and then leave out each saved control
            // value that equals the one they knew before (its default here), so a value edited back
            // to its default after choosing the program comes back as the program's. With the
            // plug-in's state in the session, as Ardour always saves it, the state restores it.
            if (ardour().version >= 8 && c.saved == Saved::portsOnly)
                GTEST_SKIP() << "Ardour " << ardour().version << " restores no control value equal to its default after a program";

            const Sandbox sandbox (juce::String ("reopen-") + c.name);
            const auto session = sandbox.folder ("session");

            const auto saving = sandbox.lua (concat (concat ({ "new" }, c.edits), { "params", "save" }), session);
            ASSERT_TRUE (saving.succeeded()) << saving.describe() << "\n"
                                             << saving.output;
            expectListed (saving, c.expected, "before saving");

            const auto file = session.getChildFile ("daw.ardour");
            auto xml = juce::parseXML (file);
            ASSERT_NE (xml, nullptr);
            auto* instance = findInstance (*xml);
            ASSERT_NE (instance, nullptr) << file.loadFileAsString();

            // What Ardour saved is the case itself: the preset chosen and whether it was edited since.
            if (c.lastPreset != nullptr)
            {
                EXPECT_TRUE (instance->getStringAttribute ("last-preset-uri").endsWithIgnoreCase (c.lastPreset));
                EXPECT_EQ (instance->getBoolAttribute ("parameter-changed-since-last-preset"), c.editedSincePreset);
            }

            if (c.saved == Saved::portsOnly)
                instance->deleteAllChildElementsWithTagName ("chunk");

            if (c.saved == Saved::stateOnly)
                instance->deleteAllChildElementsWithTagName ("Port");

            ASSERT_TRUE (xml->writeTo (file));

            const auto exportFolder = sandbox.folder ("export");
            const auto reopening = sandbox.luaExport ({ "open", "params", "export " + exportFolder.getFullPathName() + " " + juce::String (exportLength) },
                                                      session, exportFolder);
            ASSERT_FALSE (reopening.records ("exported").empty()) << reopening.describe() << "\n"
                                                                  << reopening.output;

            expectListed (reopening, c.expected, "reopened");

            const auto audio = readExport (exportFolder);
            ASSERT_TRUE (audio.has_value());
            EXPECT_LT (worstGainError (*audio, generatorLevel, c.expected), 1.0e-4);
        }

        const Settings edited { 1, 10, 0 };

        INSTANTIATE_TEST_SUITE_P (Cases, DawReopen,
                                  testing::Values (ReopenCase { "edited", setAll ({ 7.5, 35, 50 }), Saved::asIs, { 7.5, 35, 50 }, nullptr, true },
                                                   ReopenCase { "preset", { "preset Wide Pan" }, Saved::asIs, { 3, 70, 100 }, ":0004", false },
                                                   ReopenCase { "preset_then_edited", concat ({ "preset Wide Pan" }, setAll (edited)), Saved::asIs, edited, ":0004", true },
                                                   ReopenCase { "preset_then_rate_edited", { "preset Wide Pan", "set 0 " + juce::String (rateControl (1), 9) }, Saved::asIs, { 1, 70, 100 }, ":0004", true },
                                                   ReopenCase { "preset_then_edited_ports_only", concat ({ "preset Wide Pan" }, setAll (edited)), Saved::portsOnly, edited, ":0004", true },
                                                   ReopenCase { "preset_then_edited_state_only", concat ({ "preset Wide Pan" }, setAll (edited)), Saved::stateOnly, edited, ":0004", true }),
                                  [] (const testing::TestParamInfo<ReopenCase>& testCase)
                                  { return std::string (testCase.param.name); });
    } // namespace
} // namespace dawtest
