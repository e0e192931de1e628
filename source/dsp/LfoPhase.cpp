#include "LfoPhase.h"

#include "ExactlyEqual.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vyx::dsp
{
    namespace
    {
        /** 2^(e+1) for a positive normal x in [2^e, 2^(e+1)). */
        double binadeTop (double x) noexcept
        {
            std::uint64_t bits;
            std::memcpy (&bits, &x, sizeof (bits));
            bits &= 0x7ff0000000000000u;
            double powerOfTwo;
            std::memcpy (&powerOfTwo, &bits, sizeof (bits));
            return powerOfTwo * 2.0;
        }
    } // namespace

    PhaseRun PhaseRuns::take (int maxLength) noexcept
    {
        const auto phase = next;
        const auto single = PhaseRun { phase, 0.0, 1 };

        // Runs need a positive, normal increment below 1 and a phase in [0, 1). A phase below the
        // increment (0 just after a wrap, say) leaves its binade at once.
        if (! (increment >= 0x1p-1000 && increment < 1.0 && phase >= increment && phase < 1.0))
        {
            next = advancePhase (phase, increment);
            return single;
        }

        const auto top = binadeTop (phase); // at most 1: the phase is below 1
        const auto lastPlace = top * 0x1p-53;
        const auto places = increment / lastPlace; // exact: a power-of-two scaling
        const auto whole = std::floor (places);
        const auto fraction = places - whole;

        if (exactlyEqual (fraction, 0.5))
        {
            next = advancePhase (phase, increment);
            return single;
        }

        const auto step = (fraction > 0.5 ? whole + 1.0 : whole) * lastPlace;

        if (exactlyEqual (step, 0.0))
            return { phase, 0.0, maxLength }; // the increment is lost in rounding: the phase stays

        // The run is phase + j * step for j = 0 .. last, each below the binade's top (so no wrap
        // either); the products and sums are exact.
        auto last = std::floor ((top - phase) / step);

        while (last > 0.0 && phase + last * step >= top)
            last -= 1.0;

        while (phase + (last + 1.0) * step < top)
            last += 1.0;

        if (last + 1.0 <= (double) maxLength)
        {
            next = advancePhase (phase + last * step, increment);
            return { phase, step, (int) last + 1 };
        }

        next = phase + (double) maxLength * step;
        return { phase, step, maxLength };
    }

    double fillPhases (double phase, double increment, double* phases, int numSamples) noexcept
    {
        PhaseRuns runs (phase, increment);

        for (int i = 0; i < numSamples;)
        {
            const auto run = runs.take (numSamples - i);

            for (int j = 0; j < run.length; ++j)
                phases[i + j] = run.start + (double) j * run.step;

            i += run.length;
        }

        return runs.getPhase();
    }
} // namespace vyx::dsp
