#pragma once

// The tremolo written out one sample at a time, as the engine promises to compute it: the
// reference the engine's output is compared with, bit for bit.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace formula
{
    constexpr double twoPi = 6.283185307179586;

    inline float sine (double phase)
    {
        return static_cast<float> (std::sin (phase * twoPi));
    }

    inline float gain (double phase, float depth)
    {
        return 1.0f - (sine (phase) * 0.5f + 0.5f) * depth;
    }

    inline double wrap (double phase)
    {
        return phase >= 1.0 ? phase - 1.0 : phase;
    }

    struct Tremolo
    {
        double sampleRate = 48000.0;
        double phase = 0.0;

        /** Processes one block in place; right may be null (mono). */
        void process (float* left, float* right, int numSamples, float rate, float depthPercent, float stereoPercent)
        {
            const auto increment = static_cast<double> (rate) / sampleRate;
            const auto depth = depthPercent / 100.0f;
            const auto offset = stereoPercent / 100.0f * 0.5f;

            for (int i = 0; i < numSamples; ++i)
            {
                left[i] *= gain (phase, depth);

                if (right != nullptr)
                    right[i] *= gain (wrap (phase + static_cast<double> (offset)), depth);

                phase = wrap (phase + increment);
            }
        }
    };

    inline std::uint32_t bits (float x)
    {
        std::uint32_t b;
        std::memcpy (&b, &x, sizeof (b));
        return b;
    }

    inline std::uint64_t bits (double x)
    {
        std::uint64_t b;
        std::memcpy (&b, &x, sizeof (b));
        return b;
    }
} // namespace formula
