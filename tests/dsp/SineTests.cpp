// The fast sine, converted to float, against the formula's float (std::sin (phase * 2 pi)).
#include "Formula.h"
#include "SineSweep.h"
#include "SupportedKernels.h"

#include <gtest/gtest.h>

namespace
{
    TEST (Sine, EqualsTheFormulaOnTenMillionPhases)
    {
        const auto reference = []
        {
            std::vector<float> values;
            sweep::forEachChunk (10'000'000, [&] (const double* phases, int n)
                                 {
                                     for (int i = 0; i < n; ++i)
                                         values.push_back (formula::sine (phases[i])); });
            return values;
        }();

        ASSERT_EQ (reference.size(), 10'000'000u);

        for (const auto* kernels : formula::supportedKernels())
        {
            SCOPED_TRACE (kernels->name);
            std::int64_t mismatches = 0, fallbacks = 0;
            size_t index = 0;
            std::vector<float> values;

            sweep::forEachChunk (10'000'000, [&] (const double* phases, int n)
                                 {
                                     values.resize ((size_t) n);
                                     fallbacks += kernels->sine (phases, values.data(), n);

                                     for (int i = 0; i < n; ++i, ++index)
                                     {
                                         if (formula::bits (values[(size_t) i]) != formula::bits (reference[index]))
                                         {
                                             if (++mismatches <= 5)
                                                 ADD_FAILURE() << "phase " << phases[i] << ": " << values[(size_t) i] << " instead of " << reference[index];
                                         }
                                     } });

            EXPECT_EQ (index, reference.size());
            EXPECT_EQ (mismatches, 0);

            // Values next to a float rounding boundary, which go to std::sin, are about one in a
            // million: the sweep must have met some, or that path went untested.
            EXPECT_GT (fallbacks, 0);
            EXPECT_LT (fallbacks, 1000);
        }
    }

    TEST (Sine, FallsBackWhereverTheFloatIsInDoubt)
    {
        // Phases whose std::sin lies right by a midpoint between two floats: the fast sine may land
        // on either side, so each must go to the fallback and come out as the formula's.
        std::vector<double> phases;

        for (int i = 1; phases.size() < 200; ++i)
        {
            const auto below = (float) std::sin (0.0123 * i) * (i % 2 == 0 ? 1.0f : -1.0f);
            const auto midpoint = ((double) below + (double) std::nextafter (below, 2.0f)) / 2.0;
            auto phase = std::asin (midpoint) / formula::twoPi;

            if (phase < 0.0)
                phase += 1.0;

            const auto bits = formula::bits (std::sin (phase * formula::twoPi));

            if (phase < 1.0 && std::abs ((long long) (bits & 0x1fffffff) - (1ll << 28)) <= 64)
                phases.push_back (phase);
        }

        for (const auto* kernels : formula::supportedKernels())
        {
            SCOPED_TRACE (kernels->name);
            std::vector<float> values (phases.size());
            EXPECT_EQ (kernels->sine (phases.data(), values.data(), (int) phases.size()), (int) phases.size());

            for (size_t i = 0; i < phases.size(); ++i)
                ASSERT_EQ (formula::bits (values[i]), formula::bits (formula::sine (phases[i]))) << "phase " << phases[i];
        }
    }
} // namespace
