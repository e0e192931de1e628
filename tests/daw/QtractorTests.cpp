// The plug-in in Qtractor 1.5.4 (Debian 13's) or 1.6.4 (Debian testing's), in the root that
// scripts/hostroot.sh gives for each: its scanner lists the bundle; a session with the plug-in on a monitored audio track turns the
// constant input vyx-jack-probe plays into the tremolo's gain curve, recorded from Qtractor's
// Master output through JACK, and passes the input unchanged when the plug-in is deactivated
// (Qtractor's bypass). QtractorEditorTests.cpp uses the editor in Qtractor's window.
//
// The tolerance on the gain curve is the one the Ardour export uses, 1e-4 (the plug-in computes in
// single precision: its worst errors here are below 1e-6). The recording is a real-time capture,
// but JACK runs synchronously, waiting up to 5 s for each period: each is Qtractor's answer to
// that same period's input, however late, and none is dropped or repeated. One lost or doubled
// period would put the curve out of phase by 512 samples, an error above 0.01 at these rates.
//
// Every log stays in build-tests/tests/daw/sandbox/qtractor-*/.

#include "QtractorHarness.h"

#include "SavedState.h"

#include <iostream>

namespace dawtest::qtractor
{
    namespace
    {
        constexpr double gainTolerance = 1.0e-4;
        constexpr int recordedFrames = sampleRate; // a second: two cycles at the slowest rate here

        const Settings defaults { 5, 60, 0 };

        /** The fit of a recording to the gain curve, printed so that the margin shows. */
        void expectGainCurve (const std::optional<vyx::host::Audio>& audio, Settings settings, const juce::String& context)
        {
            SCOPED_TRACE (context.toStdString());
            ASSERT_TRUE (audio.has_value());
            ASSERT_EQ (audio->buffer.getNumChannels(), 2);
            ASSERT_GT (audio->buffer.getNumSamples(), 0);
            EXPECT_EQ (audio->sampleRate, (double) sampleRate);

            const auto error = worstGainError (*audio, inputLevel, settings);
            std::cout << "[ GAIN     ] " << context << ": " << settings.rate << " Hz, " << settings.depth << " %, " << settings.stereo
                      << " %: worst error " << error << " over " << audio->buffer.getNumSamples() << " frames" << std::endl;
            EXPECT_LT (error, gainTolerance);
        }

        juce::File writeSession (const Sandbox& sandbox, const juce::String& state, bool active)
        {
            const auto folder = sandbox.folder ("session");
            folder.createDirectory();
            const auto file = folder.getChildFile ("vyx.qtr");
            file.replaceWithText (sessionXml (folder, sandbox.pluginLibrary(), state, active));
            return file;
        }

        //==============================================================================
        TEST (QtractorScanner, ListsThePluginAsAStereoEffectWithAnEditor)
        {
            const Sandbox sandbox ("scanner");
            const auto run = sandbox.scan();
            ASSERT_TRUE (run.succeeded()) << run.describe() << "\n"
                                          << run.output;

            // One line a plug-in: VST3|name|audio ins:outs|MIDI ins:outs|control ins:outs|flags|file|index|ID.
            // Qtractor's scanner names no vendor; the controls are the four parameters, the
            // host's bypass and the program list's parameter.
            juce::StringArray lines;

            for (const auto& line : juce::StringArray::fromLines (run.output))
                if (line.startsWith ("VST3|"))
                    lines.add (line);

            ASSERT_EQ (lines.size(), 1) << run.output;
            const auto fields = juce::StringArray::fromTokens (lines[0], "|", {});
            ASSERT_EQ (fields.size(), 9) << lines[0];

            const std::pair<int, juce::String> expected[] = { { 1, "VYX TREMOLO" }, { 2, "2:2" }, { 3, "0:0" }, { 4, "6:0" }, { 6, sandbox.pluginLibrary().getFullPathName() }, { 7, "0" } };

            for (const auto& [index, value] : expected)
                EXPECT_EQ (fields[index], value) << "field " << index << " of " << lines[0];

            EXPECT_TRUE (juce::StringArray::fromTokens (fields[5], ",", {}).contains ("GUI")) << "no editor in " << lines[0];
        }

        //==============================================================================
        struct AudioCase
        {
            const char* name;
            std::optional<Settings> saved; // the state in the session; none: the plug-in's defaults
            bool active;
            std::optional<Settings> tremolo; // none: the audio passes unchanged
        };

        std::ostream& operator<< (std::ostream& stream, const AudioCase& c)
        {
            return stream << c.name;
        }

        class QtractorAudio : public testing::TestWithParam<AudioCase>
        {
        };

        TEST_P (QtractorAudio, MasterOutputIsWhatThePluginMakesOfTheInput)
        {
            const auto& c = GetParam();
            const Sandbox sandbox (juce::String ("audio-") + c.name);
            const VirtualScreen screen (1280, 800, sandbox.folder ("xvfb.log"));
            ASSERT_TRUE (screen.isOpen()) << screen.problem();

            const auto session = writeSession (sandbox, c.saved ? encodeState (*c.saved) : juce::String(), c.active);
            Instance qtractor (sandbox, screen, session, "qtractor");
            ASSERT_TRUE (qtractor.waitUntilReady()) << qtractor.problem();

            const auto audio = qtractor.record (recordedFrames);

            if (c.tremolo)
            {
                expectGainCurve (audio, *c.tremolo, c.name);
            }
            else
            {
                ASSERT_TRUE (audio.has_value());
                ASSERT_EQ (audio->buffer.getNumChannels(), 2);

                for (int channel = 0; channel < 2; ++channel)
                {
                    const auto range = audio->buffer.findMinMax (channel, 0, audio->buffer.getNumSamples());
                    EXPECT_EQ (range.getStart(), inputLevel) << "channel " << channel;
                    EXPECT_EQ (range.getEnd(), inputLevel) << "channel " << channel;
                }
            }

            expectNoPluginChecks (qtractor.process().result(), "qtractor", hostFaults());
        }

        INSTANTIATE_TEST_SUITE_P (Cases, QtractorAudio,
                                  testing::Values (AudioCase { "defaults", std::nullopt, true, defaults },
                                                   AudioCase { "saved_state", Settings { 7.5, 35, 50 }, true, Settings { 7.5, 35, 50 } },
                                                   AudioCase { "saved_auto_pan", Settings { 2, 80, 100 }, true, Settings { 2, 80, 100 } },
                                                   AudioCase { "deactivated", Settings { 8, 90, 0 }, false, std::nullopt }),
                                  [] (const testing::TestParamInfo<AudioCase>& testCase)
                                  { return std::string (testCase.param.name); });
    } // namespace
} // namespace dawtest::qtractor
