// An hour of audio through the engine: the phase bookkeeping must not drift from the formula's.
#include "Formula.h"
#include "TremoloEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    TEST (EngineLongRun, AnHourAtFortyEightKilohertzEndsWhereTheFormulaDoes)
    {
        constexpr double sampleRate = 48000.0;
        constexpr int blockSize = 512;
        constexpr long long hourOfSamples = 3600LL * 48000;
        constexpr auto numBlocks = hourOfSamples / blockSize;

        for (const auto rate : { 0.1f, 5.0f, 16.0f })
        {
            vyx::dsp::TremoloEngine engine;
            engine.prepare (sampleRate);
            engine.setParameters (rate, 60.0f, 50.0f);

            // The formula's own bookkeeping, one step at a time, and the phase exactly: n steps
            // of the increment, folded into one cycle.
            const auto increment = (double) rate / sampleRate;
            double phase = 0.0, worstDrift = 0.0;
            std::vector<float> left (blockSize), right (blockSize);
            float* channels[] { left.data(), right.data() };

            for (long long block = 0; block < numBlocks; ++block)
            {
                std::fill (left.begin(), left.end(), 1.0f);
                std::fill (right.begin(), right.end(), 1.0f);
                const auto phaseBefore = phase;
                engine.process (channels, 2, blockSize);

                for (int i = 0; i < blockSize; ++i)
                    phase = formula::wrap (phase + increment);

                ASSERT_TRUE (engine.getPhase() >= 0.0 && engine.getPhase() < 1.0) << rate << " Hz, block " << block;
                ASSERT_EQ (formula::bits (engine.getPhase()), formula::bits (phase)) << rate << " Hz, block " << block;

                const auto exact = std::fmod ((long double) (block + 1) * blockSize * (long double) rate / (long double) sampleRate, 1.0L);
                auto drift = std::abs ((double) (exact - (long double) phase));
                worstDrift = std::max (worstDrift, std::min (drift, 1.0 - drift));

                if (block == numBlocks - 1)
                {
                    // The last block's gains are the formula's, bit for bit.
                    formula::Tremolo reference { sampleRate, phaseBefore };
                    std::vector<float> expectedLeft (blockSize, 1.0f), expectedRight (blockSize, 1.0f);
                    reference.process (expectedLeft.data(), expectedRight.data(), blockSize, rate, 60.0f, 50.0f);

                    for (int i = 0; i < blockSize; ++i)
                    {
                        EXPECT_EQ (formula::bits (left[(size_t) i]), formula::bits (expectedLeft[(size_t) i])) << rate << " Hz, sample " << i;
                        EXPECT_EQ (formula::bits (right[(size_t) i]), formula::bits (expectedRight[(size_t) i])) << rate << " Hz, sample " << i;
                    }
                }
            }

            // A millionth of a cycle is a few samples at most: far below anything audible.
            EXPECT_LT (worstDrift, 1.0e-6) << rate << " Hz";
            std::cout << "[ DRIFT    ] " << rate << " Hz: at most " << worstDrift << " cycles from the exact phase over an hour" << std::endl;
        }
    }
} // namespace
