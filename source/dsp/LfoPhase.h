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

    /** Phases start + j * step for j = 0 .. length - 1, exactly as the step-by-step recurrence
        gives them. */
    struct PhaseRun
    {
        double start, step;
        int length;
    };

    /** The phases of successive samples, as runs. Between wraps, once the phase is in a binade
        [2^e, 2^(e+1)) every step adds the same amount, the increment rounded to that binade's last
        place (unless the increment falls exactly half-way between two, where rounding to even
        decides). So the phases inside one binade are start + j * step, exactly (all are multiples
        of the binade's last place below 2^53 of them), which vector code can compute without the
        chain of additions. The few steps that cross into the next binade or wrap, and every step
        of an increment outside (0, 1), come as runs of one.
    */
    class PhaseRuns
    {
    public:
        PhaseRuns (double phase, double incrementPerSample) noexcept
            : next (phase), increment (incrementPerSample)
        {
        }

        /** The next run, at most maxLength (> 0) samples long. */
        PhaseRun take (int maxLength) noexcept;

        /** The phase of the sample after the last run taken. */
        double getPhase() const noexcept
        {
            return next;
        }

    private:
        double next, increment;
    };

    /** Writes the phases of numSamples samples, the first at phase, each following from the one
        before by advancePhase, and returns the phase of the sample after the last: the same
        doubles as the steps one at a time would give. */
    double fillPhases (double phase, double increment, double* phases, int numSamples) noexcept;
} // namespace vyx::dsp
