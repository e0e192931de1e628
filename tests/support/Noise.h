#pragma once

#include <cstdint>
#include <vector>

namespace test
{
    /** Noise in [-1, 1) from a 64-bit linear congruential generator: the same for every run,
        different for every block it fills. */
    struct Noise
    {
        std::uint64_t state = 7;

        void fill (std::vector<float>& samples)
        {
            for (auto& s : samples)
            {
                state = state * 6364136223846793005u + 1442695040888963407u;
                s = (float) (state >> 40) * 0x1p-23f - 1.0f;
            }
        }
    };
} // namespace test
