// Audio through the plug-in in Ardour: the Dummy backend's constant +0.5 generator feeds a stereo
// track live through the plug-in, and a session export writes what the master bus gets. With a
// constant input, each output sample over 0.5 is the gain the plug-in applied.

#include "DawHarness.h"

namespace dawtest
{
    namespace
    {
        constexpr float generatorLevel = 0.5f;
        constexpr int exportLength = 48000;

        struct AudioCase
        {
            const char* name;
            juce::StringArray steps;
            std::optional<Settings> tremolo; // none: the audio passes unchanged
        };

        std::ostream& operator<< (std::ostream& stream, const AudioCase& c)
        {
            return stream << c.name;
        }

        class DawAudio : public testing::TestWithParam<AudioCase>
        {
        };

        TEST_P (DawAudio, ExportFollowsTheGainCurve)
        {
            const auto& c = GetParam();
            const Sandbox sandbox (juce::String ("audio-") + c.name);
            const auto exportFolder = sandbox.folder ("export");

            auto steps = c.steps;
            steps.insert (0, "new");
            steps.add ("params");
            steps.add ("export " + exportFolder.getFullPathName() + " " + juce::String (exportLength));

            const auto run = sandbox.luaExport (steps, sandbox.folder ("session"), exportFolder);
            ASSERT_FALSE (run.records ("exported").empty()) << run.describe() << "\n"
                                                            << run.output;

            const auto audio = readExport (exportFolder);
            ASSERT_TRUE (audio.has_value());
            ASSERT_EQ (audio->buffer.getNumChannels(), 2);
            ASSERT_EQ (audio->buffer.getNumSamples(), exportLength);
            EXPECT_EQ (audio->sampleRate, 48000.0);

            if (c.tremolo)
            {
                EXPECT_LT (worstGainError (*audio, generatorLevel, *c.tremolo), 1.0e-4);
            }
            else
            {
                for (int channel = 0; channel < 2; ++channel)
                {
                    const auto range = audio->buffer.findMinMax (channel, 0, exportLength);
                    EXPECT_EQ (range.getStart(), generatorLevel) << "channel " << channel;
                    EXPECT_EQ (range.getEnd(), generatorLevel) << "channel " << channel;
                }
            }

            // Ardour bypasses through the plug-in's own bypass switch when it has one: disabling
            // the insert must have turned on the host bypass control.
            if (c.steps.contains ("disable"))
            {
                const auto all = listings (run);
                ASSERT_EQ (all.size(), 1u);
                ASSERT_EQ (all[0].size(), 5u);
                EXPECT_EQ (all[0][4].value, 1.0);
            }
        }

        INSTANTIATE_TEST_SUITE_P (Cases, DawAudio,
                                  testing::Values (AudioCase { "defaults", {}, Settings { 5, 60, 0 } },
                                                   AudioCase { "preset_auto_pan", { "preset Auto-Pan" }, Settings { 2, 80, 100 } },
                                                   AudioCase { "set_from_lua",
                                                               { "set 0 " + juce::String (rateControl (7.5), 9), "set 1 0.35", "set 2 0.5" },
                                                               Settings { 7.5, 35, 50 } },
                                                   AudioCase { "own_bypass", { "preset Choppy", "set 3 1" }, std::nullopt },
                                                   AudioCase { "host_bypass", { "preset Choppy", "disable" }, std::nullopt }),
                                  [] (const testing::TestParamInfo<AudioCase>& testCase)
                                  { return std::string (testCase.param.name); });
    } // namespace
} // namespace dawtest
