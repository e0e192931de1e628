#include "LfoPhase.h"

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

    double fillPhases (double phase, double increment, double* phases, int numSamples) noexcept
    {
        int i = 0;

        // Runs need a positive, normal increment below 1 and a phase in [0, 1); anything else is
        // stepped one sample at a time.
        const auto runsPossible = increment >= 0x1p-1000 && increment < 1.0 && phase >= 0.0 && phase < 1.0;

        while (i < numSamples)
        {
            // A phase below the increment (0 just after a wrap, say) leaves its binade at once.
            if (! runsPossible || phase < increment)
            {
                phases[i++] = phase;
                phase = advancePhase (phase, increment);
                continue;
            }

            const auto top = binadeTop (phase); // at most 1: the phase is below 1
            const auto lastPlace = top * 0x1p-53;
            const auto places = increment / lastPlace; // exact: a power-of-two scaling
            const auto whole = std::floor (places);
            const auto fraction = places - whole;

            if (fraction == 0.5)
            {
                phases[i++] = phase;
                phase = advancePhase (phase, increment);
                continue;
            }

            const auto step = (fraction > 0.5 ? whole + 1.0 : whole) * lastPlace;

            if (step == 0.0)
            {
                // The increment is lost in rounding: the phase never moves again.
                for (; i < numSamples; ++i)
                    phases[i] = phase;

                return phase;
            }

            // The run is phase + j * step for j = 0 .. last, each below the binade's top (so no
            // wrap either). Products and sums here are exact: all are multiples of lastPlace
            // below 2^53 of them.
            auto last = std::floor ((top - phase) / step);

            while (last > 0.0 && phase + last * step >= top)
                last -= 1.0;

            while (phase + (last + 1.0) * step < top)
                last += 1.0;

            const auto remaining = numSamples - i;
            const auto runEndsHere = last + 1.0 <= (double) remaining;
            const auto count = runEndsHere ? (int) last + 1 : remaining;

            // Four running sums, each step of which is as exact as phase + j * step.
            const auto fourSteps = 4.0 * step;
            double run[4] { phase, phase + step, phase + 2.0 * step, phase + 3.0 * step };
            int j = 0;

            for (; j + 4 <= count; j += 4)
            {
                for (int k = 0; k < 4; ++k)
                {
                    phases[i + j + k] = run[k];
                    run[k] += fourSteps;
                }
            }

            for (int k = 0; j < count; ++j, ++k)
                phases[i + j] = run[k];

            i += count;
            phase = runEndsHere ? advancePhase (phase + last * step, increment)
                                : phase + (double) count * step;
        }

        return phase;
    }
} // namespace vyx::dsp
