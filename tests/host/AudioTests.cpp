// Audio through the bundle, processed by JUCE's VST3 hosting as a DAW would.

#include "HostTestHelpers.h"

namespace hosttest
{
    namespace
    {
        // At the 5 Hz rate two of the tests set, one LFO cycle lasts 48000 / 5 = 9600 samples.
        // Their 4800 samples are therefore half a cycle, and sample 2400 is the quarter-cycle
        // point they check.
        constexpr double sampleRate = 48000.0;

        // The signal is called for the whole of channel 0 first, then for channel 1, so one that
        // keeps state, such as a random generator, gives the two channels different values.
        Audio makeInput (int numSamples, std::function<float (int channel, int sample)> signal)
        {
            Audio audio;
            audio.sampleRate = sampleRate;
            audio.buffer.setSize (2, numSamples);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < numSamples; ++i)
                    audio.buffer.setSample (ch, i, signal (ch, i));

            return audio;
        }

        /** Renders the input through a fresh instance after applying "ID=VALUE" settings, and hands
            back the output and the component state afterwards. */
        struct Rendered
        {
            Audio output;
            SavedState state;
        };

        // Returns nothing once a failure to load, to set the channels or to resolve the settings
        // has been recorded, so a caller must check for a value before using the result.
        std::optional<Rendered> renderWith (const juce::StringArray& assignments, const Audio& input, bool hostBypass)
        {
            // This instance serves only to look up the settings; the one that renders is loaded
            // separately and gets nothing but its channel count and the resolved settings before
            // the audio.
            Loaded probe;
            auto loaded = HostedPlugin::load (bundle(), sampleRate, 512);

            if (probe.instance == nullptr || loaded.failed())
            {
                ADD_FAILURE() << loaded.getErrorMessage();
                return {};
            }

            auto& plugin = **loaded;

            if (auto channels = plugin.setChannelCount (2); channels.failed())
            {
                ADD_FAILURE() << channels.getErrorMessage();
                return {};
            }

            const auto settings = resolveSettings (*probe.instance, {}, assignments);

            if (settings.failed())
            {
                ADD_FAILURE() << settings.getErrorMessage();
                return {};
            }

            // A refused setting fails the test but does not stop the render, so the remaining
            // checks still report.
            for (const auto& setting : *settings)
                EXPECT_TRUE (plugin.apply (setting).wasOk()) << setting.description;

            auto output = render (plugin, input, hostBypass);
            // The state is read after the render, so it shows what processing with or without the
            // host's bypass has left behind.
            const auto state = plugin.getComponentState();
            EXPECT_TRUE (state.wasOk()) << state.getErrorMessage();
            return Rendered { std::move (output), SavedState::parse (state.wasOk() ? *state : juce::MemoryBlock()) };
        }

        // With a constant input of 1, each output sample is the gain itself.
        const auto dc = [] (int, int)
        { return 1.0f; };

        TEST (HostAudio, TremoloGainFollowsTheSine)
        {
            const auto rendered = renderWith ({ "depth=100", "stereo=0", "rate=5" }, makeInput (4800, dc), false);
            ASSERT_TRUE (rendered.has_value());
            const auto& out = rendered->output.buffer;

            // Gain 1 - (0.5 + 0.5 sin 2 pi phase): a half at the start, silence a quarter cycle later.
            EXPECT_NEAR (out.getSample (0, 0), 0.5f, 1.0e-6f);
            // Sample 2400 is at phase 2400 * 5 / 48000 = 0.25, where the sine is 1 and the gain 1
            // - (0.5 + 0.5) = 0.
            EXPECT_NEAR (out.getSample (0, 2400), 0.0f, 1.0e-6f);

            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << "sample " << i;
        }

        TEST (HostAudio, AutoPanGainsAddUpToOne)
        {
            const auto rendered = renderWith ({ "depth=100", "stereo=100", "rate=5" }, makeInput (4800, dc), false);
            ASSERT_TRUE (rendered.has_value());
            const auto& out = rendered->output.buffer;

            EXPECT_NEAR (out.getSample (0, 2400), 0.0f, 1.0e-6f);
            EXPECT_NEAR (out.getSample (1, 2400), 1.0f, 1.0e-6f);

            // The two gains are rounded separately, so their sum gets a small tolerance where the
            // tremolo test demands equal samples.
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_NEAR (out.getSample (0, i) + out.getSample (1, i), 1.0f, 1.0e-5f) << "sample " << i;
        }

        TEST (HostAudio, HostBypassPassesInputUnchangedAndKeepsThePluginsBypass)
        {
            // A fixed seed gives the same noise on every run.
            juce::Random random (42);
            const auto noise = makeInput (3000, [&] (int, int)
                                          { return random.nextFloat() * 2.0f - 1.0f; });

            for (const auto* pluginBypass : { "0", "1" })
            {
                SCOPED_TRACE (juce::String ("plug-in bypass ") + pluginBypass);
                const auto rendered = renderWith ({ "depth=100", juce::String (ids::bypass) + "=" + pluginBypass }, noise, true);
                ASSERT_TRUE (rendered.has_value());

                // Comparing the bytes is stricter than comparing values: even 0.0 turned into -0.0
                // would fail.
                for (int ch = 0; ch < 2; ++ch)
                    EXPECT_EQ (std::memcmp (rendered->output.buffer.getReadPointer (ch), noise.buffer.getReadPointer (ch),
                                            sizeof (float) * (size_t) noise.buffer.getNumSamples()),
                               0)
                        << "channel " << ch;

                // The plug-in's own bypass is a parameter value in the state, while the host's is
                // the separate private "Bypass" entry; both are checked so that neither can
                // overwrite the other.
                EXPECT_EQ (rendered->state.getValue ("bypass"), juce::String (pluginBypass).getDoubleValue());
                EXPECT_TRUE ((bool) rendered->state.privateData["Bypass"]);
            }
        }

        TEST (HostAudio, PluginBypassLeavesTheHostBypassAlone)
        {
            const auto input = makeInput (2000, dc);
            const auto rendered = renderWith ({ "depth=100", juce::String (ids::bypass) + "=On" }, input, false);
            ASSERT_TRUE (rendered.has_value());

            EXPECT_EQ (rendered->state.getValue ("bypass"), 1.0);
            EXPECT_FALSE ((bool) rendered->state.privateData["Bypass"]);

            // A minimum and maximum of 1 mean that no sample was changed; at full depth the active
            // effect would already start at 0.5.
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (rendered->output.buffer.findMinMax (ch, 0, 2000), juce::Range<float> (1.0f, 1.0f)) << "channel " << ch;
        }
    } // namespace
} // namespace hosttest
