#pragma once

// The LFO's inner loops, written once over a small set of vector operations. Each kernel file
// supplies those operations for its instruction set (in an anonymous namespace, so that every
// instantiation stays inside the file that was compiled for it) and instantiates the loops.
//
// The sine. The formula takes x = phase * 2 pi, rounded to a double, and converts std::sin (x) to
// a float. Here sin (x) is reduced to r = x - k pi with k the nearest integer to x / pi (0, 1 or
// 2, as 0 <= x <= 2 pi). pi is split in two doubles: k * piHi is exact and so is x - k * piHi
// (the two are within a factor of two), which keeps r accurate to the last bit even where x is
// next to pi or 2 pi and sin (x) is tiny. Then sin (r) = r + r z Q (z), z = r * r, with the
// polynomial Q of fit_sine.py, and the sign flips for odd k. Its relative error is below 2^-50
// (a few units in the last place of the double, with the rounding of the arithmetic).
//
// The float. Converting to float drops the low 29 bits of the double's 53-bit significand; the
// result can only differ from the one std::sin's double gives when the two doubles lie on either
// side of a rounding boundary, the midpoint between two floats, where the dropped bits read
// 1 followed by 28 zeros. Both doubles are within a few units of the true sine, so a value whose
// dropped bits are more than ambiguityWindow units from that midpoint converts to the same float
// as std::sin's; the few within it (about one in a million) are recomputed with std::sin. The
// float is therefore always the formula's, and so is everything computed from it in float.

#include "LfoKernels.h"

#include <cstdint>
#include <cstring>
#include <math.h>

namespace vyx::dsp::body
{
    inline constexpr double twoPi = 6.283185307179586; // the formula's constant, = 2 * piHi
    inline constexpr double inversePi = 0.3183098861837907;
    inline constexpr double piHi = 3.141592653589793; // pi rounded to a double; its last 3 bits are 0
    inline constexpr double piLo = 1.2246467991473532e-16; // pi - piHi, rounded
    inline constexpr double roundingShifter = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer

    // Q (z) for sin (r) = r + r z Q (z), |r| <= pi / 2 (fit_sine.py).
    inline constexpr double q0 = -0.1666666666666665;
    inline constexpr double q1 = 0.008333333333325933;
    inline constexpr double q2 = -0.00019841269836469024;
    inline constexpr double q3 = 2.755731805568578e-06;
    inline constexpr double q4 = -2.505197292154504e-08;
    inline constexpr double q5 = 1.605097224411529e-10;
    inline constexpr double q6 = -7.408054889242814e-13;

    // Half the width, in units of the double's last place, of the window around a float rounding
    // boundary in which a sine value is recomputed; about 20 times the largest error of the sine
    // above and of std::sin together. The window is 2 * ambiguityWindow = 2^ambiguityShift wide.
    inline constexpr int ambiguityShift = 9;
    inline constexpr std::uint32_t ambiguityWindow = 1u << (ambiguityShift - 1);

    // Applied to the low 32 bits of a double's bit pattern: keep the 29 bits the float drops, then
    // move the window around the midpoint (1 << 28) to [0, 2^ambiguityShift). The high 32 bits
    // become 0x40000000, far outside it, so vector code can test every 32-bit lane alike.
    inline constexpr std::uint64_t droppedBitsMask = 0x1fffffffu;
    inline constexpr std::uint64_t windowOffset = (std::uint64_t (0x40000000u) << 32) | std::uint32_t (ambiguityWindow - (1u << 28));

    /** What a kernel file provides, for V::width doubles at a time (two registers of doubles make
        one register of floats, V::floats = 2 * V::width):

            D, F: double and float registers;
            D splat (double), load (const double*), ramp () (0, 1, 2, ... in the lanes), add, sub, mul (D, D),
              mulAdd (a, b, c) = a * b + c and negMulAdd (a, b, c) = c - a * b (fused or not: used
                only where that cannot matter),
              flipSignIfOdd (D s, D shifted): s with its sign flipped where the integer held in the
                low bit of shifted's significand is odd,
              wrapOnce (D q): q - 1 where q >= 1,
              bool anyAmbiguous (D, D): the test above on any lane;
            void store (double*, D);
            F splatFloat (float), loadFloats (const float*), toFloats (D low, D high),
              add, sub, mul, max (F, F), magnitude (F);
            void storeFloats (float*, F); float largest (F).
    */
    template<typename V>
    struct Kernel
    {
        using D = typename V::D;
        using F = typename V::F;

        static constexpr int groupSize = V::floats;

        /** True if a sine value converts to a float too close to call: the scalar form of the test. */
        static bool isAmbiguous (double value) noexcept
        {
            std::uint64_t bits;
            std::memcpy (&bits, &value, sizeof (bits));
            const auto low = std::uint32_t ((bits & droppedBitsMask) + std::uint32_t (windowOffset));
            return (low >> ambiguityShift) == 0;
        }

        /** sin (x) to within a few units in the last place, for 0 <= x <= 2 pi. */
        static D sine (D x) noexcept
        {
            const auto shifted = V::mulAdd (x, V::splat (inversePi), V::splat (roundingShifter));
            const auto k = V::sub (shifted, V::splat (roundingShifter));
            auto r = V::negMulAdd (k, V::splat (piHi), x); // exact, fused or not
            r = V::negMulAdd (k, V::splat (piLo), r); // k * piLo is exact: one rounding, fused or not
            const auto z = V::mul (r, r);

            auto q = V::mulAdd (V::splat (q6), z, V::splat (q5));
            q = V::mulAdd (q, z, V::splat (q4));
            q = V::mulAdd (q, z, V::splat (q3));
            q = V::mulAdd (q, z, V::splat (q2));
            q = V::mulAdd (q, z, V::splat (q1));
            q = V::mulAdd (q, z, V::splat (q0));

            return V::flipSignIfOdd (V::mulAdd (V::mul (r, z), q, r), shifted);
        }

        /** float (std::sin (phase * twoPi)) for a group of phases, low lanes from p0. */
        static F floatSine (D p0, D p1, int& fallbacks) noexcept
        {
            const auto x0 = V::mul (p0, V::splat (twoPi));
            const auto x1 = V::mul (p1, V::splat (twoPi));
            auto s0 = sine (x0);
            auto s1 = sine (x1);

            if (__builtin_expect (V::anyAmbiguous (s0, s1), 0))
            {
                alignas (64) double x[(size_t) groupSize], s[(size_t) groupSize];
                V::store (x, x0);
                V::store (x + V::width, x1);
                V::store (s, s0);
                V::store (s + V::width, s1);

                for (int i = 0; i < groupSize; ++i)
                {
                    if (isAmbiguous (s[i]))
                    {
                        s[i] = ::sin (x[i]);
                        ++fallbacks;
                    }
                }

                s0 = V::load (s);
                s1 = V::load (s + V::width);
            }

            return V::toFloats (s0, s1);
        }

        /** 1 - (0.5 + 0.5 sin) * depth, as the formula computes it in float. */
        static F gains (D p0, D p1, F depth, int& fallbacks) noexcept
        {
            const auto lfo = V::add (V::mul (floatSine (p0, p1, fallbacks), V::splatFloat (0.5f)), V::splatFloat (0.5f));
            return V::sub (V::splatFloat (1.0f), V::mul (lfo, depth));
        }

        template<ChannelMode mode>
        static void modulateGroup (float* left, float* right, D p0, D p1, D offset, F depth, F& peak, int& fallbacks) noexcept
        {
            const auto leftGains = gains (p0, p1, depth, fallbacks);

            const auto l = V::mul (V::loadFloats (left), leftGains);
            V::storeFloats (left, l);
            peak = V::max (peak, V::magnitude (l));

            if constexpr (mode != ChannelMode::mono)
            {
                auto rightGains = leftGains;

                if constexpr (mode == ChannelMode::stereo)
                    rightGains = gains (V::wrapOnce (V::add (p0, offset)), V::wrapOnce (V::add (p1, offset)), depth, fallbacks);

                const auto r = V::mul (V::loadFloats (right), rightGains);
                V::storeFloats (right, r);
                peak = V::max (peak, V::magnitude (r));
            }
        }

        template<ChannelMode mode>
        static float modulate (float* left, float* right, int numSamples, double phaseStart, double phaseStep,
                               double rightOffset, float depth) noexcept
        {
            const auto offset = V::splat (rightOffset);
            const auto depths = V::splatFloat (depth);
            const auto start = V::splat (phaseStart);
            const auto step = V::splat (phaseStep);
            const auto groupAdvance = V::splat ((double) groupSize);
            auto index0 = V::ramp();
            auto index1 = V::add (index0, V::splat ((double) V::width));
            auto peak = V::splatFloat (0.0f);
            int fallbacks = 0;
            int i = 0;

            // The phases, start + i * step, are exact however the multiply-add rounds.
            for (; i + groupSize <= numSamples; i += groupSize)
            {
                modulateGroup<mode> (left + i, mode == ChannelMode::mono ? nullptr : right + i,
                                     V::mulAdd (index0, step, start), V::mulAdd (index1, step, start),
                                     offset, depths, peak, fallbacks);
                index0 = V::add (index0, groupAdvance);
                index1 = V::add (index1, groupAdvance);
            }

            if (const auto rest = numSamples - i; rest > 0)
            {
                // The last few samples, through a full group padded with silence at phase 0.
                alignas (64) double p[(size_t) groupSize] = {};
                alignas (64) float l[(size_t) groupSize] = {}, r[(size_t) groupSize] = {};

                for (int j = 0; j < rest; ++j)
                    p[j] = phaseStart + (double) (i + j) * phaseStep;

                std::memcpy (l, left + i, sizeof (float) * (size_t) rest);

                if (mode != ChannelMode::mono)
                    std::memcpy (r, right + i, sizeof (float) * (size_t) rest);

                modulateGroup<mode> (l, r, V::load (p), V::load (p + V::width), offset, depths, peak, fallbacks);
                std::memcpy (left + i, l, sizeof (float) * (size_t) rest);

                if (mode != ChannelMode::mono)
                    std::memcpy (right + i, r, sizeof (float) * (size_t) rest);
            }

            return V::largest (peak);
        }

        static float modulate (float* left, float* right, int numSamples, double phaseStart, double phaseStep,
                               double rightOffset, float depth, ChannelMode mode) noexcept
        {
            switch (mode)
            {
                case ChannelMode::linked: return modulate<ChannelMode::linked> (left, right, numSamples, phaseStart, phaseStep, rightOffset, depth);
                case ChannelMode::stereo: return modulate<ChannelMode::stereo> (left, right, numSamples, phaseStart, phaseStep, rightOffset, depth);
                case ChannelMode::mono: break;
            }

            return modulate<ChannelMode::mono> (left, right, numSamples, phaseStart, phaseStep, rightOffset, depth);
        }

        static float largestMagnitude (const float* samples, int numSamples) noexcept
        {
            auto peak = V::splatFloat (0.0f);
            int i = 0;

            for (; i + groupSize <= numSamples; i += groupSize)
                peak = V::max (peak, V::magnitude (V::loadFloats (samples + i)));

            auto largest = V::largest (peak);

            for (; i < numSamples; ++i)
                largest = largest < fabsf (samples[i]) ? fabsf (samples[i]) : largest;

            return largest;
        }

        static void sineDouble (const double* phases, double* out, int numSamples) noexcept
        {
            int i = 0;

            for (; i + V::width <= numSamples; i += V::width)
                V::store (out + i, sine (V::mul (V::load (phases + i), V::splat (twoPi))));

            for (; i < numSamples; ++i)
            {
                alignas (64) double p[V::width] = {}, s[V::width];
                p[0] = phases[i];
                V::store (s, sine (V::mul (V::load (p), V::splat (twoPi))));
                out[i] = s[0];
            }
        }

        static int sine (const double* phases, float* out, int numSamples) noexcept
        {
            int fallbacks = 0;
            int i = 0;

            for (; i + groupSize <= numSamples; i += groupSize)
                V::storeFloats (out + i, floatSine (V::load (phases + i), V::load (phases + i + V::width), fallbacks));

            if (const auto rest = numSamples - i; rest > 0)
            {
                alignas (64) double p[(size_t) groupSize] = {};
                alignas (64) float s[(size_t) groupSize];
                std::memcpy (p, phases + i, sizeof (double) * (size_t) rest);
                V::storeFloats (s, floatSine (V::load (p), V::load (p + V::width), fallbacks));
                std::memcpy (out + i, s, sizeof (float) * (size_t) rest);
            }

            return fallbacks;
        }
    };
} // namespace vyx::dsp::body
