// The phases written in runs are the ones the step-by-step recurrence gives, to the bit. The
// recurrence is the formula's own (add the increment, take 1 off once at 1 or above), not the
// engine's.
#include "Formula.h"
#include "LfoPhase.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using vyx::dsp::fillPhases;

    double nextPhase (double phase, double increment)
    {
        return formula::wrap (phase + increment);
    }

    TEST (Phases, RunsMatchTheStepByStepRecurrence)
    {
        const struct
        {
            const char* name;
            double start, increment;
            int numSamples;
        } cases[] {
            { "5 Hz at 48 kHz, several cycles", 0.0, 5.0 / 48000.0, 50000 },
            { "16 Hz at 22.05 kHz", 0.0, 16.0 / 22050.0, 20000 },
            { "0.1 Hz at 192 kHz, from just below the wrap", 0.9999999, 0.1 / 192000.0, 40000 },
            { "13.7 Hz at 44.1 kHz, from the middle", 0.5, (double) 13.7f / 44100.0, 30000 },
            { "a third of a cycle per sample", 0.0, 1.0 / 3.0, 1000 },
            { "just under a whole cycle per sample", 0.25, 1.0 - 0x1p-40, 1000 },
            // Half-way between two last places of [0.5, 1): rounding to even alternates the steps.
            { "increment tied in the top binade", 0.5, 0x1p-20 + 0x1p-54, 5000 },
            { "increment tied in a lower binade", 0.1, 0x1p-22 + 0x1p-57, 5000 },
            { "increment lost in rounding", 0.75, 0x1p-60, 100 },
            { "increment of one last place", 0.75, 0x1p-53, 100 },
            { "zero increment", 0.3, 0.0, 100 },
            { "smallest normal increment", 0.0, 0x1p-1022, 100 },
            { "phase just above zero", 0x1p-1074, 1.0e-4, 10000 },
            { "negative increment", 0.5, -1.0e-4, 10000 },
            { "increment above one", 0.5, 1.25, 100 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);

            // Filled in chunks of several sizes, the phases and the phase carried between chunks
            // must be the recurrence's.
            for (auto chunk : { 1, 3, 64, 256, 4096 })
            {
                auto expected = c.start;
                auto phase = c.start;
                std::vector<double> phases ((size_t) chunk);

                for (int start = 0; start < c.numSamples; start += chunk)
                {
                    const auto count = std::min (chunk, c.numSamples - start);
                    phase = fillPhases (phase, c.increment, phases.data(), count);

                    for (int i = 0; i < count; ++i)
                    {
                        ASSERT_EQ (formula::bits (phases[(size_t) i]), formula::bits (expected))
                            << "sample " << start + i << " in chunks of " << chunk << ": " << phases[(size_t) i] << " vs " << expected;
                        expected = nextPhase (expected, c.increment);
                    }

                    ASSERT_EQ (formula::bits (phase), formula::bits (expected)) << "after sample " << start + count;
                }
            }
        }
    }

    TEST (Phases, EveryRateAndSampleRateOfThePlugin)
    {
        // Rates on the parameter's 0.01 Hz grid, at the common sample rates, for ten seconds each.
        for (auto sampleRate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        {
            for (auto rate : { 0.1f, 0.37f, 1.0f, 2.5f, 5.0f, 7.77f, 11.0f, 15.99f, 16.0f })
            {
                const auto increment = (double) rate / sampleRate;
                const auto numSamples = (int) (10.0 * sampleRate);
                std::vector<double> phases (512);
                auto expected = 0.0, phase = 0.0;

                for (int start = 0; start < numSamples; start += 512)
                {
                    phase = fillPhases (phase, increment, phases.data(), 512);

                    for (auto p : phases)
                    {
                        ASSERT_EQ (formula::bits (p), formula::bits (expected)) << rate << " Hz at " << sampleRate;
                        expected = nextPhase (expected, increment);
                    }
                }
            }
        }
    }
} // namespace
