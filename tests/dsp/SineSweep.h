#pragma once

// The phases on which the fast sine is checked against std::sin: a dense sweep of [0, 1) with
// jitter, and around 0, 0.25, 0.5, 0.75 and 1 (both sides of the wrap) walks of single last
// places and of growing distances. Shared by the test (10^7 points) and the sweep tool in
// benchmarks/ (10^8 and more).

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace sweep
{
    /** Calls visit with consecutive chunks of numPoints phases in [0, 1) in all. */
    inline void forEachChunk (std::int64_t numPoints, const std::function<void (const double*, int)>& visit)
    {
        constexpr int chunkSize = 1 << 16;
        std::vector<double> chunk;
        chunk.reserve (chunkSize);

        const auto flush = [&]
        {
            if (! chunk.empty())
                visit (chunk.data(), (int) chunk.size());

            chunk.clear();
        };

        std::int64_t added = 0;

        const auto add = [&] (double phase)
        {
            if (phase >= 0.0 && phase < 1.0)
            {
                chunk.push_back (phase);
                ++added;
            }

            if ((int) chunk.size() == chunkSize)
                flush();
        };

        // A tenth near the special points.
        const double specials[] { 0.0, 0.25, 0.5, 0.75, 1.0 };
        const auto perSpecial = numPoints / 10 / (std::int64_t) std::size (specials);
        const auto walk = perSpecial / 4; // last places each side

        for (auto centre : specials)
        {
            auto below = centre, above = centre;
            add (centre);

            for (std::int64_t i = 0; i < walk; ++i)
            {
                below = std::nextafter (below, -1.0);
                above = std::nextafter (above, 2.0);
                add (below);
                add (above);
            }

            // Distances growing geometrically from a few last places to a hundredth of a cycle.
            const auto steps = (perSpecial - 2 * walk) / 2;

            for (std::int64_t i = 0; i < steps; ++i)
            {
                const auto distance = std::ldexp (1.0, -60) * std::pow (2.0, 53.0 * (double) i / (double) steps);
                add (centre - distance);
                add (centre + distance);
            }
        }

        // The rest: an even grid over [0, 1), each point moved by up to half a grid step.
        const auto grid = numPoints - added;
        std::uint64_t state = 0x9e3779b97f4a7c15u;

        for (std::int64_t i = 0; i < grid; ++i)
        {
            state = state * 6364136223846793005u + 1442695040888963407u;
            const auto jitter = (double) (state >> 11) * 0x1p-53 - 0.5;
            add (((double) i + 0.5 + jitter) / (double) grid);
        }

        flush();
    }
} // namespace sweep
