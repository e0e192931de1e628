#pragma once

// Fresh input for every benchmark iteration: blocks are copied in turn from a pool of noise, so no
// iteration processes what an earlier one left behind (which would decay towards silence).

#include <cstdint>
#include <cstring>
#include <vector>

namespace bench
{
    class NoisePool
    {
    public:
        NoisePool (int numChannels, int blockSize, int numBlocks = 16)
            : size (blockSize), blocks (numBlocks), samples ((size_t) (numChannels * blockSize * numBlocks))
        {
            std::uint64_t state = 1;

            for (auto& s : samples)
            {
                state = state * 6364136223846793005u + 1442695040888963407u;
                s = (float) (state >> 40) * 0x1p-23f - 1.0f;
            }
        }

        /** Copies the next block of noise into the channels. */
        void refill (float* const* channels, int numChannels) noexcept
        {
            for (int ch = 0; ch < numChannels; ++ch)
                std::memcpy (channels[ch], samples.data() + ((size_t) (next * numChannels + ch) * (size_t) size), sizeof (float) * (size_t) size);

            next = (next + 1) % blocks;
        }

    private:
        int size, blocks, next = 0;
        std::vector<float> samples;
    };
} // namespace bench
