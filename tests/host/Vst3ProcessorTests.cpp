// Audio through the bundle by the raw VST3 calls of Vst3Processor, compared with the tremolo's
// formula written out (tests/dsp/Formula.h) bit for bit.

#include "../dsp/Formula.h"
#include "HostTestHelpers.h"
#include "Vst3Processor.h"

namespace hosttest
{
    namespace
    {
        // One step of a scenario. An empty {} changes nothing and stands for a block that the host
        // does not bypass.
        struct Block
        {
            // Each pair is a parameter id and a normalised value, so a depth of 0.25 means 25 %.
            // Offset 0 matters because the formula takes one rate, depth and stereo for the whole
            // block.
            std::vector<std::pair<juce::uint32, double>> changes; // queued at offset 0
            // It has to be repeated for each block that stays bypassed, even though the change
            // itself is queued only once.
            bool hostBypass = false; // the host's bypass as it stands for the block
        };

        /** Processes noise block by block through a fresh instance and through the formula, with
            the plain parameter values read back from the plug-in's state after each block, and
            expects the same bits. */
        void expectFormula (int numChannels, double sampleRate, int blockSize, const std::vector<Block>& blocks)
        {
            // Declared before the processor, so it is destroyed after it.
            Loaded loaded;
            ASSERT_NE (loaded.instance, nullptr);

            Vst3Processor::Options options;
            options.sampleRate = sampleRate;
            options.maxBlockSize = blockSize;
            options.numChannels = numChannels;
            auto created = Vst3Processor::create (*loaded.instance, options);
            ASSERT_TRUE (created.wasOk()) << created.getErrorMessage();
            auto processor = created.take();

            // Lives outside the block loop so that its LFO carries on from block to block, as the
            // plug-in's does.
            formula::Tremolo reference { sampleRate, 0.0 };
            Noise noise;
            // There are two buffers even for mono, where the second stays silent and is not
            // compared.
            std::vector<std::vector<float>> in (2, std::vector<float> ((size_t) blockSize)), out = in, expected = in;
            // These pointers are taken once for all blocks, so the vectors behind them must not be
            // reallocated later.
            const float* inputs[] { in[0].data(), in[1].data() };
            float* outputs[] { out[0].data(), out[1].data() };

            for (size_t b = 0; b < blocks.size(); ++b)
            {
                for (const auto& [id, value] : blocks[b].changes)
                    ASSERT_TRUE (processor->queueParameterChange (id, 0, value));

                for (int ch = 0; ch < numChannels; ++ch)
                {
                    noise.fill (in[(size_t) ch]);
                    // The expected output starts as a copy of the input. In a bypassed block the
                    // formula is skipped and this copy is what the plug-in has to return.
                    expected[(size_t) ch] = in[(size_t) ch];
                }

                ASSERT_TRUE (processor->process (inputs, outputs, blockSize)) << "block " << b;

                // Read only after the block was processed, because the queued changes reach the
                // plug-in with that call. Taking plain values from the state also spares the test
                // its own conversion from normalised ones.
                const auto state = loaded.state();
                // A parameter missing from the state reads as -1, which for bypass counts as off.
                const auto value = [&] (const char* id)
                { return (float) state.getValue (id).value_or (-1.0); };

                // Works in place on the copied input. Leaving the call out also holds the LFO
                // still: bypassed samples must not advance it, or every later block would differ.
                if (! blocks[b].hostBypass && value ("bypass") < 0.5f)
                    reference.process (expected[0].data(), numChannels > 1 ? expected[1].data() : nullptr, blockSize,
                                       value ("rate"), value ("depth"), value ("stereo"));

                // Comparing bits is stricter than comparing floats, for which 0.0 and -0.0 are
                // equal. The first difference ends the helper, as later samples would add little.
                for (int ch = 0; ch < numChannels; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        ASSERT_EQ (formula::bits (out[(size_t) ch][(size_t) i]), formula::bits (expected[(size_t) ch][(size_t) i]))
                            << "block " << b << ", channel " << ch << ", sample " << i << ": " << out[(size_t) ch][(size_t) i]
                            << " instead of " << expected[(size_t) ch][(size_t) i];
            }
        }

        TEST (HostProcessing, OutputIsTheFormulasToTheBit)
        {
            // Changes queued with the first block take effect from its first sample.
            const std::vector<Block> changing {
                {},
                { { { ids::depth, 1.0 }, { ids::stereo, 0.5 } } },
                {},
                { { { ids::rate, 1.0 } } },
                { { { ids::rate, 0.3 }, { ids::depth, 0.25 }, { ids::stereo, 1.0 } } },
                {},
            };

            const struct
            {
                int numChannels;
                double sampleRate;
                // Six blocks of 64 at 44100 Hz cover about 9 ms, six of 2048 at 22050 Hz about 557
                // ms. The 333 is a block length that is no power of two.
                int blockSize;
            } cases[] { { 2, 48000.0, 512 }, { 2, 44100.0, 64 }, { 1, 96000.0, 333 }, { 2, 22050.0, 2048 } };

            for (const auto& c : cases)
            {
                SCOPED_TRACE (juce::String (c.numChannels) + " channel(s) at " + juce::String (c.sampleRate) + " Hz, blocks of " + juce::String (c.blockSize));
                // A fatal failure inside the helper returns only from the helper, so the remaining
                // cases still run. The trace above tells which one failed.
                expectFormula (c.numChannels, c.sampleRate, c.blockSize, changing);
            }
        }

        TEST (HostProcessing, BypassChangesInTheProcessDataTakeEffect)
        {
            // Bypassed by the host or by its own switch, the plug-in hands the input back and its
            // LFO waits: afterwards the formula carries on from where it stopped.
            expectFormula (2, 48000.0, 256,
                           { { { { ids::depth, 1.0 }, { ids::stereo, 0.3 } } },
                             { { { ids::hostBypass, 1.0 } }, true },
                             { {}, true },
                             { { { ids::hostBypass, 0.0 } } },
                             { { { ids::bypass, 1.0 } } },
                             { { { ids::bypass, 0.0 } } },
                             {} });
        }

        TEST (HostProcessing, PointsReachThePluginAtTheirOffsets)
        {
            // The SDK's sample-accurate gain ramps from each point of its queue to the next, reaching
            // the next point's value at that point's offset: the offsets and values arrive as queued.
            const auto bundle = juce::File (VYX_TEST_SDK_EXAMPLES).getChildFile ("again-sampleaccurate.vst3");
            auto opened = Vst3Module::open (bundle);
            ASSERT_TRUE (opened.wasOk()) << opened.getErrorMessage();
            // Module, instance and processor are declared in this order so that they are destroyed
            // in reverse, the processor first and the module last.
            auto module = opened.take();
            auto created = module->createInstance();
            ASSERT_TRUE (created.wasOk()) << created.getErrorMessage();
            auto instance = created.take();

            // The id is looked up by title and stays empty if no parameter matches, which the
            // assertion below catches before it is used.
            std::optional<juce::uint32> gain;

            for (const auto& parameter : instance->getParameters())
                if (parameter.title == "Gain")
                    gain = parameter.id;

            ASSERT_TRUE (gain.has_value());
            const auto gainId = *gain;

            Vst3Processor::Options options;
            options.maxBlockSize = 512;
            auto createdProcessor = Vst3Processor::create (*instance, options);
            ASSERT_TRUE (createdProcessor.wasOk()) << createdProcessor.getErrorMessage();
            auto processor = createdProcessor.take();

            // With an input of ones, each output sample is the gain itself.
            std::vector<float> ones (512, 1.0f), left (512), right (512);
            const float* inputs[] { ones.data(), ones.data() };
            float* outputs[] { left.data(), right.data() };

            ASSERT_TRUE (processor->queueParameterChange (gainId, 0, 0.5));
            ASSERT_TRUE (processor->queueParameterChange (gainId, 100, 0.25));
            ASSERT_TRUE (processor->queueParameterChange (gainId, 300, 0.125));
            ASSERT_TRUE (processor->process (inputs, outputs, 512));

            // The position advances by the length of the processed block.
            EXPECT_EQ (processor->getSamplePosition(), 512);

            // The first ramp falls by 0.25 over 100 samples, 0.0025 each. Sample 49 is the 50th,
            // so 0.5 - 50 * 0.0025 = 0.375. The second falls by 0.125 over 200 samples, so sample
            // 199, its 100th, is at 0.1875. After the last point the gain stays at 0.125.
            for (auto [sample, expected] : { std::pair { 49, 0.375f }, { 99, 0.25f }, { 199, 0.1875f }, { 299, 0.125f }, { 511, 0.125f } })
                EXPECT_FLOAT_EQ (left[(size_t) sample], expected) << "sample " << sample;

            EXPECT_EQ (left, right);

            // Without changes the last value holds.
            ASSERT_TRUE (processor->process (inputs, outputs, 64));
            // Index 63 is the last sample this shorter block writes; those after it still hold the
            // first block's output.
            EXPECT_FLOAT_EQ (left[63], 0.125f);
        }

        TEST (HostProcessing, QueuesHaveFixedRoom)
        {
            Loaded loaded;
            ASSERT_NE (loaded.instance, nullptr);

            Vst3Processor::Options options;
            // Room for two parameters with three points each, small enough to fill both limits by
            // hand.
            options.maxParametersPerBlock = 2;
            options.maxPointsPerParameter = 3;
            auto created = Vst3Processor::create (*loaded.instance, options);
            ASSERT_TRUE (created.wasOk()) << created.getErrorMessage();
            auto processor = created.take();

            EXPECT_TRUE (processor->queueParameterChange (ids::depth, 0, 0.1));
            EXPECT_TRUE (processor->queueParameterChange (ids::depth, 10, 0.2));
            EXPECT_TRUE (processor->queueParameterChange (ids::depth, 10, 0.3)); // replaces the point at 10
            EXPECT_TRUE (processor->queueParameterChange (ids::depth, 20, 0.4));
            // Depth already has points at 0, 10 and 20, so a fourth offset is refused and the
            // three stay queued.
            EXPECT_FALSE (processor->queueParameterChange (ids::depth, 30, 0.5));
            EXPECT_TRUE (processor->queueParameterChange (ids::rate, 0, 0.5));
            // Depth and rate take up both places, so a third parameter is refused even for a
            // single point.
            EXPECT_FALSE (processor->queueParameterChange (ids::stereo, 0, 0.5));

            // A processed block empties the queues.
            std::vector<float> audio (512);
            const float* inputs[] { audio.data(), audio.data() };
            // Input and output share one buffer, for both channels too. The samples do not matter
            // here, only the queues.
            float* outputs[] { audio.data(), audio.data() };
            ASSERT_TRUE (processor->process (inputs, outputs, 512));
            // The same change that was refused above now fits.
            EXPECT_TRUE (processor->queueParameterChange (ids::stereo, 0, 0.5));
            // One frame more than the largest block, which these options leave at its default.
            EXPECT_FALSE (processor->process (inputs, outputs, 513));

            // The last depth point applied: 0.4 of 0 to 100 %.
            EXPECT_NEAR (loaded.state().getValue ("depth").value_or (-1.0), 40.0, 1.0e-4);
        }

        TEST (HostProcessing, RefusedLayoutsAndOptions)
        {
            Loaded loaded;
            ASSERT_NE (loaded.instance, nullptr);

            const struct
            {
                const char* name;
                // The braces fill sample rate, largest block size and channel count in that order;
                // the queue limits keep their defaults. Each case spoils one of the three values.
                Vst3Processor::Options options;
            } cases[] {
                { "three channels", { 48000.0, 512, 3 } },
                { "no samples per block", { 48000.0, 0, 2 } },
                { "no sample rate", { 0.0, 512, 2 } },
            };

            for (const auto& c : cases)
            {
                const auto created = Vst3Processor::create (*loaded.instance, c.options);
                // Fatal, because the error message below is only meaningful for a failed result.
                ASSERT_TRUE (created.failed()) << c.name;
                EXPECT_TRUE (created.getErrorMessage().isNotEmpty()) << c.name;
            }
        }
    } // namespace
} // namespace hosttest
