#pragma once

namespace vyx::dsp
{
    /** One step of the LFO's phase, in cycles: the increment added, and 1 taken off once if the sum
        reached 1. */
    inline double advancePhase (double phase, double increment) noexcept
    {
        phase += increment;

        if (phase >= 1.0)
            phase -= 1.0;

        return phase;
    }

    /** Writes the phases of numSamples samples, the first at phase, each following from the one
        before by advancePhase, and returns the phase of the sample after the last: the same
        doubles as the steps one at a time would give.

        Between wraps, once the phase is in a binade [2^e, 2^(e+1)) every step adds the same amount,
        the increment rounded to that binade's last place (unless the increment falls exactly
        half-way between two, where rounding to even decides). So a run of phases inside one binade
        is phase + j * step, exactly, which vector code can compute without the chain of additions;
        the few steps that cross into the next binade or wrap are taken one at a time.
    */
    double fillPhases (double phase, double increment, double* phases, int numSamples) noexcept;
} // namespace vyx::dsp
