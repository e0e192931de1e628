// Whole blocks through the engine against the formula written out, bit for bit.
#include "../support/Noise.h"
#include "Formula.h"
#include "SupportedKernels.h"
#include "TremoloEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace
{
    using test::Noise;
    using vyx::dsp::TremoloEngine;

    struct Parameters
    {
        // Rate is in Hz, depth and stereo in percent. Stereo shifts the right channel's phase by
        // half a cycle at 100, so 50 gives 0.25 of a cycle.
        float rate, depth, stereo;
    };

    /** Runs numBlocks blocks through the engine and the formula with the same input and
        parameters, and expects the same bits in every sample, the same phase after every block,
        and the block's largest magnitude as the engine's peak. */
    void expectSameAsFormula (TremoloEngine& engine, formula::Tremolo& reference, int numChannels, int blockSize,
                              int numBlocks, const std::function<Parameters (int block)>& parametersFor)
    {
        Noise noise;
        // Two buffers exist even in a mono run, because the pointer array below takes the address
        // of both.
        std::vector<std::vector<float>> actual (2, std::vector<float> ((size_t) blockSize)), expected = actual;

        for (int block = 0; block < numBlocks; ++block)
        {
            // The parameters are looked up once a block, so a change lands on a block boundary
            // while the phase runs on across it.
            const auto parameters = parametersFor (block);

            for (int ch = 0; ch < numChannels; ++ch)
            {
                noise.fill (actual[(size_t) ch]);
                // The copy has to come before processing, since the engine and the formula both
                // write their output over their input.
                expected[(size_t) ch] = actual[(size_t) ch];
            }

            float* channels[] { actual[0].data(), actual[1].data() };
            engine.setParameters (parameters.rate, parameters.depth, parameters.stereo);
            const auto peak = engine.process (channels, numChannels, blockSize);
            // A null right channel makes the formula run in mono. Its phase still advances once
            // per sample, so the phase check below holds for either channel count.
            reference.process (expected[0].data(), numChannels > 1 ? expected[1].data() : nullptr, blockSize,
                               parameters.rate, parameters.depth, parameters.stereo);

            auto largest = 0.0f;

            for (int ch = 0; ch < numChannels; ++ch)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    // Comparing bits tells 0.0 from -0.0, which a float comparison would not. A
                    // failed ASSERT leaves this helper but not the test calling it, which goes on
                    // to its next combination with a new engine and reference.
                    ASSERT_EQ (formula::bits (actual[(size_t) ch][(size_t) i]), formula::bits (expected[(size_t) ch][(size_t) i]))
                        << "block " << block << ", channel " << ch << ", sample " << i << ": " << actual[(size_t) ch][(size_t) i]
                        << " instead of " << expected[(size_t) ch][(size_t) i];
                    // The peak is gathered from the formula's output, after the gain, so the
                    // engine must return the level of what it wrote and not of what it was given.
                    largest = std::max (largest, std::abs (expected[(size_t) ch][(size_t) i]));
                }
            }

            ASSERT_EQ (formula::bits (engine.getPhase()), formula::bits (reference.phase)) << "phase after block " << block;
            ASSERT_EQ (peak, largest) << "block " << block;
        }
    }

    TEST (Engine, BlocksEqualTheFormulaAcrossRatesSizesAndParameterChanges)
    {
        // Parameter sets taken in turn, each for about 2048 samples.
        const Parameters sets[] {
            { 5.0f, 60.0f, 0.0f }, // the defaults
            { 16.0f, 100.0f, 100.0f },
            { 0.1f, 25.0f, 37.5f },
            { 13.7f, 88.0f, 42.0f },
            { 7.77f, 0.0f, 63.0f },
            { 2.0f, 100.0f, 50.0f },
            { 11.0f, 100.0f, 0.1f },
        };

        for (const auto* kernels : formula::supportedKernels())
        {
            for (auto sampleRate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
            {
                for (auto blockSize : { 1, 13, 32, 64, 100, 512, 2048, 3000 })
                {
                    for (auto numChannels : { 1, 2 })
                    {
                        // The helper's messages give only block, channel and sample, so the trace
                        // adds which combination was running.
                        SCOPED_TRACE (std::string (kernels->name) + ", " + std::to_string (sampleRate) + " Hz, blocks of " + std::to_string (blockSize) + ", " + std::to_string (numChannels) + " channel(s)");

                        // A new engine for each combination starts at phase 0, as the reference
                        // does. One carried over would bring the last run's phase with it.
                        TremoloEngine engine (*kernels);
                        engine.prepare (sampleRate);
                        formula::Tremolo reference { sampleRate, 0.0 };
                        // Blocks of 13 give 157 to a set, or 2041 samples. Blocks of 3000 would
                        // give 0, and the lambda below divides by this number, hence the lower
                        // limit of 1.
                        const auto blocksPerSet = std::max (1, 2048 / blockSize);

                        // At least 16 blocks run, so even the sizes with one block to a set get
                        // through all seven sets and start again. With blocks of 64 there are 32
                        // to a set: block 70 takes set 2, and block 224 is back at set 0.
                        expectSameAsFormula (engine, reference, numChannels, blockSize, std::max (16, 24000 / blockSize),
                                             [&] (int block)
                                             { return sets[(size_t) (block / blocksPerSet) % std::size (sets)]; });
                    }
                }
            }
        }
    }

    /** Settings the plug-in's parameters never reach take the engine's sample-by-sample path, so
        it is checked against the formula evaluated apart from any of the engine's code: in long
        double, with the phase from the formula's recurrence, gain = 1 - depth (0.5 + 0.5 sin (2 pi
        phase)), each channel's phase taken 1 off once at 1 or above. The engine rounds to float at
        every step, which the tolerance allows for. */
    void expectNearFormula (TremoloEngine& engine, double sampleRate, Parameters parameters, int blockSize, int numBlocks)
    {
        constexpr long double twoPi = 6.283185307179586476925286766559L;
        // One subtraction does not always bring the phase below 1. With an increment of 1.25 it
        // goes 0, 0.25, 0.5, 0.75, 1.0, 1.25 and keeps growing, and with a negative rate it falls
        // below 0. The sine has the same value in any cycle, so the expected gain still holds.
        const auto wrapOnce = [] (long double phase)
        { return phase >= 1.0L ? phase - 1.0L : phase; };

        const auto increment = (long double) parameters.rate / (long double) sampleRate;
        const auto depth = (long double) parameters.depth / 100.0L;
        // Offsets are in cycles, left then right: a stereo of 30 gives 0.15, 200 gives 1.0 and -40
        // gives -0.2.
        const long double offsets[] { 0.0L, (long double) parameters.stereo / 100.0L * 0.5L };
        long double phase = 0.0L;

        Noise noise;
        std::vector<std::vector<float>> audio (2, std::vector<float> ((size_t) blockSize));

        for (int block = 0; block < numBlocks; ++block)
        {
            for (auto& channel : audio)
                noise.fill (channel);

            // The engine overwrites its input, and the expected value below needs the samples as
            // they were.
            const auto input = audio;
            float* channels[] { audio[0].data(), audio[1].data() };
            engine.setParameters (parameters.rate, parameters.depth, parameters.stereo);
            engine.process (channels, 2, blockSize);

            for (int i = 0; i < blockSize; ++i)
            {
                for (size_t ch = 0; ch < 2; ++ch)
                {
                    // Depths outside 0 to 100 take the gain outside 0 to 1: at 250 it runs from 1
                    // down to -1.5, and at -50 from 1 up to 1.5.
                    const auto gain = 1.0L - depth * (0.5L + 0.5L * std::sin (twoPi * wrapOnce (phase + offsets[ch])));
                    const auto x = (long double) input[ch][(size_t) i];
                    // The tolerance scales with the sample, and with the depth once that passes
                    // 100 %: at 250 it is 1.0e-5 of the input. A zero input allows no error at
                    // all.
                    const auto tolerance = 4.0e-6L * std::abs (x) * std::max (1.0L, std::abs (depth));
                    ASSERT_LE (std::abs ((long double) audio[ch][(size_t) i] - gain * x), tolerance)
                        << "block " << block << ", channel " << ch << ", sample " << i << ": " << audio[ch][(size_t) i]
                        << " instead of " << (double) (gain * x);
                }

                // Both channels share this phase, so it moves on once they are both checked. The
                // right channel's offset is added when the phase is read and is not kept in it.
                phase = wrapOnce (phase + increment);
            }
        }
    }

    TEST (Engine, SettingsOutsideThePluginsRangesFollowTheFormulaToo)
    {
        const struct
        {
            const char* name;
            // The two very low sample rates are what make 5 Hz a large step: 5 / 4 is 1.25 cycles
            // per sample, and 5 / 5 is exactly 1, which holds the phase at 0.
            double sampleRate;
            Parameters parameters;
        } cases[] {
            { "more than a cycle per sample", 4.0, { 5.0f, 80.0f, 30.0f } },
            { "exactly a cycle per sample", 5.0, { 5.0f, 80.0f, 30.0f } },
            { "negative rate", 48000.0, { -3.0f, 80.0f, 30.0f } },
            { "zero rate", 48000.0, { 0.0f, 80.0f, 30.0f } },
            { "depth beyond 100", 48000.0, { 5.0f, 250.0f, 30.0f } },
            { "negative depth", 48000.0, { 5.0f, -50.0f, 30.0f } },
            { "stereo of 200 % (a whole cycle)", 48000.0, { 5.0f, 80.0f, 200.0f } },
            { "negative stereo", 48000.0, { 5.0f, 80.0f, -40.0f } },
        };

        for (const auto* kernels : formula::supportedKernels())
        {
            for (const auto& c : cases)
            {
                SCOPED_TRACE (std::string (kernels->name) + ": " + c.name);
                // The expected phase starts at 0 in expectNearFormula, so each case needs an
                // engine that has not run yet.
                TremoloEngine engine (*kernels);
                engine.prepare (c.sampleRate);
                expectNearFormula (engine, c.sampleRate, c.parameters, 100, 20);
            }
        }
    }

    TEST (Engine, ChannelsBeyondTheSecondAndEmptyBlocksAreLeftAlone)
    {
        TremoloEngine engine;
        engine.prepare (48000.0);
        engine.setParameters (5.0f, 100.0f, 50.0f);

        std::vector<std::vector<float>> audio (3, std::vector<float> (64, 0.5f));
        float* channels[] { audio[0].data(), audio[1].data(), audio[2].data() };

        // Zero samples, zero channels and a null channel array must each give a peak of 0 and
        // leave the phase where it was, which the check after them confirms.
        EXPECT_EQ (engine.process (channels, 3, 0), 0.0f);
        EXPECT_EQ (engine.process (channels, 0, 64), 0.0f);
        EXPECT_EQ (engine.process (nullptr, 2, 64), 0.0f);
        EXPECT_EQ (engine.getPhase(), 0.0);

        engine.process (channels, 3, 64);
        EXPECT_EQ (audio[0][0], 0.25f); // depth 100 at phase 0: half the gain
        // A stereo of 50 puts the right channel a quarter cycle ahead, where the sine peaks and
        // full depth brings the gain down to about 0.
        EXPECT_NE (audio[1][0], 0.5f);
        EXPECT_EQ (audio[2], std::vector<float> (64, 0.5f));
        // The expected phase is added up step by step because each addition rounds: 64 times the
        // increment could differ in the last bits, and the comparison is exact. It also shows that
        // three channels advance the phase once per sample, not once per channel.
        auto phase = 0.0;

        for (int i = 0; i < 64; ++i)
            phase = formula::wrap (phase + 5.0 / 48000.0);

        EXPECT_EQ (engine.getPhase(), phase);

        // prepare() starts the LFO again from phase 0.
        engine.prepare (44100.0);
        EXPECT_EQ (engine.getPhase(), 0.0);
        engine.process (channels, 1, 1);
        // The first sample was left at 0.25 and is halved again. That takes a phase of 0 and the
        // depth of 100 set before, so prepare() must keep the parameters.
        EXPECT_EQ (audio[0][0], 0.125f);
    }
} // namespace

namespace
{
    TEST (Engine, PeaksAreTheLargestMagnitudeOfAnyChannel)
    {
        const struct
        {
            const char* name;
            // Both channels of a case need the same length, because the left one's size is passed
            // as the sample count for the two together.
            std::vector<float> left, right;
            float peak;
        } cases[] {
            { "no samples", {}, {}, 0.0f },
            { "silence", std::vector<float> (37, 0.0f), std::vector<float> (37, -0.0f), 0.0f },
            { "negative peak on the right", { 0.1f, 0.2f, 0.3f }, { -0.1f, -0.9f, 0.3f }, 0.9f },
            { "peak in the last sample of a long block", []
              { std::vector<float> v (1000, 0.25f); v.back() = -2.0f; return v; }(),
              std::vector<float> (1000, 0.5f), 2.0f },
            { "peak in the first sample", []
              { std::vector<float> v (33, 0.25f); v.front() = 1.5f; return v; }(),
              std::vector<float> (33, 0.5f), 1.5f },
            { "infinity", { 1.0f, -std::numeric_limits<float>::infinity() }, { 0.0f, 0.0f }, std::numeric_limits<float>::infinity() },
        };

        for (const auto* kernels : formula::supportedKernels())
        {
            // Peaks are measured without prepare() or setParameters(). One engine serves all the
            // cases, so a peak kept from an earlier call would show up in a quieter one.
            TremoloEngine engine (*kernels);

            for (const auto& c : cases)
            {
                const float* channels[] { c.left.data(), c.right.data() };
                EXPECT_EQ (engine.measurePeak (channels, 2, (int) c.left.size()), c.peak) << kernels->name << ": " << c.name;
                auto rightPeak = 0.0f;

                for (auto x : c.right)
                    rightPeak = std::max (rightPeak, std::abs (x));

                // The right channel measured alone must not pick up the left one's peak: where the
                // left ends in -2.0, the result here is 0.5.
                EXPECT_EQ (engine.measurePeak (channels + 1, 1, (int) c.right.size()), rightPeak) << kernels->name << ": " << c.name;
            }
        }
    }
} // namespace
