/*
 * Applies a sine-driven gain to up to two channels in place and reports the peak written. A block
 * is cut into runs of evenly spaced phases, each handed to the kernels, or goes sample by sample
 * when a value lies outside their range. Both paths leave the phase in the member, where the next
 * block picks it up. The phase increment is derived from the stored sample rate, so
 * setParameters() has to follow prepare().
 */
#include "TremoloEngine.h"

#include "ExactlyEqual.h"
#include "LfoPhase.h"

#include <algorithm>
#include <cmath>

namespace vyx::dsp
{
    namespace
    {
        constexpr double twoPi = 6.283185307179586;

        float gain (double phase, float depth) noexcept
        {
            // The sine is rounded to float before scaling, and the kernels match that rounding bit
            // for bit. At phase 0.25 lfo is 1 and the gain 1 - depth; at phase 0 they are 0.5 and
            // 1 - depth / 2.
            const auto lfo = static_cast<float> (std::sin (phase * twoPi)) * 0.5f + 0.5f;
            return 1.0f - lfo * depth;
        }
    } // namespace

    TremoloEngine::TremoloEngine (const LfoKernels& kernelsToUse) noexcept
        : kernels (&kernelsToUse)
    {
    }

    void TremoloEngine::prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        phase = 0.0;
    }

    void TremoloEngine::setParameters (float rateHz, float depthPercent, float stereoPercent) noexcept
    {
        phaseIncrement = static_cast<double> (rateHz) / sampleRate;
        modDepth = depthPercent / 100.0f;
        // 100 per cent gives 0.5, half a cycle.
        stereoOffset = stereoPercent / 100.0f * 0.5f;
    }

    float TremoloEngine::process (float* const* channels, int numChannels, int numSamples) noexcept
    {
        if (channels == nullptr || numChannels <= 0 || numSamples <= 0)
            return 0.0f;

        auto* left = channels[0];
        auto* right = numChannels > 1 ? channels[1] : nullptr;
        const auto offset = static_cast<double> (stereoOffset);

        // The kernels take phases in [0, 1); a sample rate, rate or offset that would leave that
        // range (none of which the plug-in's parameters reach) goes through the formula as written.
        if (! (phaseIncrement >= 0.0 && phaseIncrement < 1.0 && phase >= 0.0 && phase < 1.0 && offset >= 0.0 && offset < 1.0))
            return processLiterally (left, right, numSamples);

        // With no offset both channels share one gain, so linked mode spares the second sine.
        const auto mode = right == nullptr ? ChannelMode::mono
                                           : (exactlyEqual (offset, 0.0) ? ChannelMode::linked : ChannelMode::stereo);
        PhaseRuns runs (phase, phaseIncrement);
        auto peak = 0.0f;

        for (int i = 0; i < numSamples;)
        {
            // A run holds at least one sample, so the loop always advances.
            const auto run = runs.take (numSamples - i);
            peak = std::max (peak, kernels->modulate (left + i, right != nullptr ? right + i : nullptr, run.length,
                                                      run.start, run.step, offset, modDepth, mode));
            i += run.length;
        }

        phase = runs.getPhase();
        return peak;
    }

    float TremoloEngine::measurePeak (const float* const* channels, int numChannels, int numSamples) const noexcept
    {
        auto peak = 0.0f;

        if (channels != nullptr && numSamples > 0)
            for (int ch = 0; ch < numChannels; ++ch)
                peak = std::max (peak, kernels->largestMagnitude (channels[ch], numSamples));

        return peak;
    }

    // NaN settings also end up here, since they fail every comparison in process().
    float TremoloEngine::processLiterally (float* left, float* right, int numSamples) noexcept
    {
        const auto offset = static_cast<double> (stereoOffset);
        auto peak = 0.0f;

        for (int i = 0; i < numSamples; ++i)
        {
            left[i] *= gain (phase, modDepth);
            peak = std::max (peak, std::abs (left[i]));

            if (right != nullptr)
            {
                // advancePhase serves here to add the offset with one wrap: 0.75 + 0.5 gives 0.25.
                // The member phase stays unchanged until both channels are done.
                right[i] *= gain (advancePhase (phase, offset), modDepth);
                peak = std::max (peak, std::abs (right[i]));
            }

            phase = advancePhase (phase, phaseIncrement);
        }

        return peak;
    }
} // namespace vyx::dsp
