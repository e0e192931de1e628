// The fast sine against std::sin on a dense sweep of phases (tests/dsp/SineSweep.h), for every
// instruction set this machine runs: how often the float the gains use differs from the
// formula's (never, by design), how often the check sent a value to std::sin, how often the fast
// double alone would have given another float, and how far the fast double and std::sin are from
// the sine computed in long double, in units of the double's last place.
//
//   sine_sweep [POINTS]     (default 100000000)

#include "ExactlyEqual.h"
#include "LfoKernels.h"
#include "SineSweep.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
    // Phases count whole turns, so this scales them to radians: 0.25 becomes about 1.5708, where
    // the sine peaks at 1.
    constexpr double twoPi = 6.283185307179586;

    /** Distance of a double from a long double in units of the double's last place at that value. */
    double ulpsFrom (double value, long double exact)
    {
        // Zero has no exponent to take a last place from, so only an exact match counts as no
        // distance and anything else as infinite.
        if (vyx::dsp::exactlyEqual (exact, 0.0L))
            return vyx::dsp::exactlyEqual (value, 0.0) ? 0.0 : INFINITY;

        // frexp puts the magnitude in [2^(e-1), 2^e), where a 53-bit double steps by 2^(e-53). For
        // 0.75, e is 0 and the unit 2^-53; for 1.0, e is 1 and the unit 2^-52. Subtracting in long
        // double keeps differences smaller than one unit.
        int exponent = 0;
        std::frexp ((double) exact, &exponent);
        return (double) (std::fabs ((long double) value - exact) / std::ldexp (1.0L, exponent - 53));
    }

    // Copying the bytes avoids the undefined behaviour of reading a float through an integer
    // pointer.
    std::uint32_t bits (float x)
    {
        std::uint32_t b;
        std::memcpy (&b, &x, sizeof (b));
        return b;
    }

    // Totals for one instruction set over the whole sweep. The float figures judge the checked
    // sine, the raw ones the double without the check; points stays 0 for a set that was skipped.
    struct Figures
    {
        std::int64_t points = 0, floatMismatches = 0, fallbacks = 0, rawMismatches = 0, maxFloatUlps = 0;
        double maxRawUlps = 0.0, maxRawFromStdSinUlps = 0.0;
    };
} // namespace

int main (int argc, char** argv)
{
    using namespace vyx::dsp;

    const std::int64_t numPoints = argc > 1 ? std::strtoll (argv[1], nullptr, 10) : 100000000;
    const InstructionSet sets[] { InstructionSet::portable, InstructionSet::sse2, InstructionSet::avx2, InstructionSet::avx512 };
    Figures figures[std::size (sets)];
    double maxStdSinUlps = 0.0;

    // Declared outside the callback so that later chunks reuse the storage already allocated.
    std::vector<float> formula, fast;
    std::vector<double> raw;
    std::vector<long double> exact;

    // The formula and the long double reference are computed once per chunk, then every supported
    // set runs on the same phases and is held against them.
    sweep::forEachChunk (numPoints, [&] (const double* phases, int n)
                         {
                             formula.resize ((size_t) n);
                             fast.resize ((size_t) n);
                             raw.resize ((size_t) n);
                             exact.resize ((size_t) n);

                             for (int i = 0; i < n; ++i)
                             {
                                 // std::sin and sinl both get this already rounded product, so the
                                 // rounding of the multiplication is not counted as an error of
                                 // std::sin.
                                 const auto x = phases[i] * twoPi;
                                 const auto s = std::sin (x);
                                 formula[(size_t) i] = (float) s;
                                 exact[(size_t) i] = sinl ((long double) x);
                                 maxStdSinUlps = std::max (maxStdSinUlps, ulpsFrom (s, exact[(size_t) i]));
                             }

                             for (size_t k = 0; k < std::size (sets); ++k)
                             {
                                 // Running kernels the processor lacks instructions for could end
                                 // the process.
                                 if (! isSupported (sets[k]))
                                     continue;

                                 const auto& kernels = getKernels (sets[k]);
                                 auto& f = figures[k];
                                 f.points += n;
                                 f.fallbacks += kernels.sine (phases, fast.data(), n);
                                 kernels.sineDouble (phases, raw.data(), n);

                                 for (int i = 0; i < n; ++i)
                                 {
                                     // Comparing bit patterns also tells 0.0f from -0.0f, which ==
                                     // would treat as equal.
                                     const auto a = bits (fast[(size_t) i]), b = bits (formula[(size_t) i]);

                                     if (a != b)
                                     {
                                         ++f.floatMismatches;
                                         // Neighbouring floats of one sign have consecutive bit
                                         // patterns, so the difference counts steps: 0x3f800000
                                         // (1.0f) and 0x3f800001 are 1 apart. Widening first keeps
                                         // the unsigned subtraction from wrapping.
                                         f.maxFloatUlps = std::max (f.maxFloatUlps, (std::int64_t) std::llabs ((long long) a - (long long) b));
                                     }

                                     // A small error in the double shows here only if it moves the
                                     // value across a rounding boundary between two floats.
                                     if (! vyx::dsp::exactlyEqual ((float) raw[(size_t) i], formula[(size_t) i]))
                                         ++f.rawMismatches;

                                     f.maxRawUlps = std::max (f.maxRawUlps, ulpsFrom (raw[(size_t) i], exact[(size_t) i]));
                                     f.maxRawFromStdSinUlps = std::max (f.maxRawFromStdSinUlps, ulpsFrom (raw[(size_t) i], (long double) std::sin (phases[i] * twoPi)));
                                 }
                             } });

    std::printf ("%" PRId64 " phases: a dense sweep of [0, 1) and walks around 0, 0.25, 0.5, 0.75 and 1\n", numPoints);
    std::printf ("std::sin from sinl: at most %.2f units in the double's last place\n\n", maxStdSinUlps);
    std::printf ("%-9s %14s %12s %10s %10s %14s %16s %18s\n", "kernels", "float differs", "identical %", "max ulps", "fallbacks",
                 "double alone", "double vs sinl", "double vs std::sin");

    for (size_t k = 0; k < std::size (sets); ++k)
    {
        const auto& f = figures[k];

        // Leaves out sets that were skipped, and keeps the percentage below from dividing by zero.
        if (f.points == 0)
            continue;

        std::printf ("%-9s %14" PRId64 " %12.7f %10" PRId64 " %10" PRId64 " %14" PRId64 " %16.2f %18.2f\n", getKernels (sets[k]).name,
                     f.floatMismatches, 100.0 * (double) (f.points - f.floatMismatches) / (double) f.points, f.maxFloatUlps,
                     f.fallbacks, f.rawMismatches, f.maxRawUlps, f.maxRawFromStdSinUlps);
    }

    std::printf ("\nfloat differs: values whose float is not the formula's; max ulps: the largest such distance in floats;\n"
                 "fallbacks: values the check handed to std::sin; double alone: values whose float would differ without\n"
                 "that check; double vs sinl / std::sin: the fast double's largest distance in units of its last place.\n");

    // Only a differing float fails the run; fallbacks and raw mismatches are reported without
    // affecting the exit code.
    for (const auto& f : figures)
        if (f.floatMismatches != 0)
            return 1;

    return 0;
}
