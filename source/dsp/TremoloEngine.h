#pragma once

#include "LfoKernels.h"

namespace vyx::dsp
{
    /** The tremolo / auto-pan itself, free of any framework: a sine LFO per channel drives the
        channel's gain between 1 and 1 - depth, the right LFO ahead of the left by up to half a
        cycle. Channels are plain float arrays processed in place.

        Per block, with p the left phase in cycles (0 <= p < 1) and each sample in turn:
            lfo (q) = float (std::sin (q * 6.283185307179586)) * 0.5f + 0.5f
            left  *= 1.0f - lfo (p) * depth
            right *= 1.0f - lfo (p + offset, less 1 if that reached 1) * depth
            p += rate / sampleRate, less 1 if that reached 1
        The output is exactly what these lines give; the kernels only compute it faster. The phase
        carries on from block to block until prepare() starts it again at 0.

        Real-time safe: process() and setParameters() never allocate, lock or wait.
    */
    class TremoloEngine final
    {
    public:
        explicit TremoloEngine (const LfoKernels& kernels = getFastestKernels()) noexcept;

        /** Sets the sample rate and starts the LFO again at phase 0. */
        void prepare (double newSampleRate) noexcept;

        /** The parameters for the following blocks: rate in Hz, depth in per cent (100 swings the
            gain down to 0), stereo in per cent of half a cycle by which the right LFO leads. */
        void setParameters (float rateHz, float depthPercent, float stereoPercent) noexcept;

        /** Modulates the first two channels in place (one channel follows the left LFO; further
            channels are left alone) and advances the phase by numSamples steps. Returns the largest
            magnitude among the samples written, or 0 if there were none. */
        float process (float* const* channels, int numChannels, int numSamples) noexcept;

        /** The largest magnitude among the samples of the channels, 0 for none. */
        float measurePeak (const float* const* channels, int numChannels, int numSamples) const noexcept;

        /** The left LFO's phase of the next sample, in cycles. */
        double getPhase() const noexcept
        {
            return phase;
        }

        double getSampleRate() const noexcept
        {
            return sampleRate;
        }

        const LfoKernels& getKernels() const noexcept
        {
            return *kernels;
        }

    private:
        float processLiterally (float* left, float* right, int numSamples) noexcept;

        const LfoKernels* kernels;
        double sampleRate = 48000.0;
        double phase = 0.0; // left LFO phase in cycles
        double phaseIncrement = 0.0; // cycles per sample
        float modDepth = 0.0f; // 0 to 1
        float stereoOffset = 0.0f; // right LFO lead in cycles, 0 to 0.5
    };
} // namespace vyx::dsp
