// The LFO's inner loops with SSE2, which every x86-64 processor has: two doubles at a time.
#include "LfoKernelBody.h"

#include <emmintrin.h>

namespace vyx::dsp
{
    namespace
    {
        // Keeps to SSE2 alone: where AVX-512 has one instruction, such as the fused multiply-add
        // or the masked subtraction, two or three simpler ones do the work here.
        struct Sse2
        {
            static constexpr int width = 2;
            static constexpr int floats = 4;

            using D = __m128d;
            using F = __m128;

            static D splat (double x) noexcept
            {
                return _mm_set1_pd (x);
            }
            static D ramp() noexcept
            {
                return _mm_set_pd (1.0, 0.0);
            }
            static D load (const double* p) noexcept
            {
                return _mm_loadu_pd (p);
            }
            static void store (double* p, D x) noexcept
            {
                _mm_storeu_pd (p, x);
            }
            static D add (D a, D b) noexcept
            {
                return _mm_add_pd (a, b);
            }
            static D sub (D a, D b) noexcept
            {
                return _mm_sub_pd (a, b);
            }
            static D mul (D a, D b) noexcept
            {
                return _mm_mul_pd (a, b);
            }
            static D mulAdd (D a, D b, D c) noexcept
            {
                // The product is rounded before the sum, as SSE2 has no fused form.
                return _mm_add_pd (_mm_mul_pd (a, b), c);
            }

            static D negMulAdd (D a, D b, D c) noexcept
            {
                return _mm_sub_pd (c, _mm_mul_pd (a, b));
            }
            static D wrapOnce (D q) noexcept
            {
                const auto one = _mm_set1_pd (1.0);
                // The comparison gives all ones or all zeros, and the AND turns that into 1.0 or
                // 0.0: 1.25 - 1.0 is 0.25, while 0.5 - 0.0 stays 0.5.
                return _mm_sub_pd (q, _mm_and_pd (_mm_cmpge_pd (q, one), one));
            }

            static D flipSignIfOdd (D s, D shifted) noexcept
            {
                // The shift clears all but the lowest bit of shifted and puts it on the sign, so
                // nothing else in s can change.
                return _mm_xor_pd (s, _mm_castsi128_pd (_mm_slli_epi64 (_mm_castpd_si128 (shifted), 63)));
            }

            static __m128i ambiguousLanes (D s) noexcept
            {
                // Added as 32-bit lanes, so that no carry passes between the halves of a double.
                const auto low = _mm_add_epi32 (_mm_and_si128 (_mm_castpd_si128 (s), _mm_set1_epi64x ((long long) body::droppedBitsMask)),
                                                _mm_set1_epi64x ((long long) body::windowOffset));
                // SSE2 compares 32-bit integers only as signed, so the unsigned test low <
                // 2^ambiguityShift is made by shifting: zero is left exactly when low is below
                // that power.
                return _mm_cmpeq_epi32 (_mm_srli_epi32 (low, body::ambiguityShift), _mm_setzero_si128());
            }

            static bool anyAmbiguous (D a, D b) noexcept
            {
                // A match sets all four bytes of its 32-bit lane, so one match in either vector
                // makes the byte mask nonzero.
                return _mm_movemask_epi8 (_mm_or_si128 (ambiguousLanes (a), ambiguousLanes (b))) != 0;
            }

            static F splatFloat (float x) noexcept
            {
                return _mm_set1_ps (x);
            }
            static F loadFloats (const float* p) noexcept
            {
                return _mm_loadu_ps (p);
            }
            static void storeFloats (float* p, F x) noexcept
            {
                _mm_storeu_ps (p, x);
            }
            static F toFloats (D low, D high) noexcept
            {
                // Each conversion leaves its two floats in the lower half; the move then puts
                // high's pair above low's.
                return _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high));
            }
            static F add (F a, F b) noexcept
            {
                return _mm_add_ps (a, b);
            }
            static F sub (F a, F b) noexcept
            {
                return _mm_sub_ps (a, b);
            }
            static F mul (F a, F b) noexcept
            {
                return _mm_mul_ps (a, b);
            }
            static F max (F a, F b) noexcept
            {
                return _mm_max_ps (a, b);
            }
            static F magnitude (F a) noexcept
            {
                // -0.0f has only the sign bit set, so the and-not clears the sign and keeps the
                // rest.
                return _mm_andnot_ps (_mm_set1_ps (-0.0f), a);
            }

            static float largest (F a) noexcept
            {
                // Folds lanes 2 and 3 onto 0 and 1, then lane 1 onto 0: { 1, 4, 3, 2 } gives 3 and
                // 4 in the lower lanes, then 4.
                a = _mm_max_ps (a, _mm_movehl_ps (a, a));
                a = _mm_max_ss (a, _mm_shuffle_ps (a, a, 1));
                return _mm_cvtss_f32 (a);
            }
        };

        using Kernel = body::Kernel<Sse2>;
    } // namespace

    const LfoKernels detail::sse2Kernels { Kernel::modulate, Kernel::largestMagnitude, Kernel::sine, Kernel::sineDouble, InstructionSet::sse2, "sse2" };
} // namespace vyx::dsp
