// The LFO's inner loops with AVX-512 (foundation set and FMA): eight doubles at a time. This file
// alone is compiled for those instructions; it is called only after the processor was found to
// have them.
#include "LfoKernelBody.h"

// GCC 12's AVX-512 intrinsics pass a vector initialised from itself as the merge source they never
// use, and once they are inlined its -Wuninitialized reports that vector (GCC bug 105593, fixed in
// GCC 13). Silenced for those headers alone, so that a real warning here still shows.
#if defined(__GNUC__) && ! defined(__clang__)
    #pragma GCC diagnostic push
    #pragma GCC diagnostic ignored "-Wuninitialized"
    #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && ! defined(__clang__)
    #pragma GCC diagnostic pop
#endif

namespace vyx::dsp
{
    namespace
    {
        // Supplies the shared kernel template with its AVX-512 operations. The unnamed namespace
        // keeps this type, and so the template instantiated with it, private to this file, so the
        // linker can't merge that code with another file's.
        struct Avx512
        {
            static constexpr int width = 8;
            // Twice width, since toFloats packs two D vectors into one F.
            static constexpr int floats = 16;

            using D = __m512d;
            using F = __m512;

            static D splat (double x) noexcept
            {
                return _mm512_set1_pd (x);
            }
            static D ramp() noexcept
            {
                // The intrinsic lists the highest lane first, so lane 0 gets 0.0 and lane 7 gets
                // 7.0.
                return _mm512_set_pd (7.0, 6.0, 5.0, 4.0, 3.0, 2.0, 1.0, 0.0);
            }
            static D load (const double* p) noexcept
            {
                return _mm512_loadu_pd (p);
            }
            static void store (double* p, D x) noexcept
            {
                _mm512_storeu_pd (p, x);
            }
            static D add (D a, D b) noexcept
            {
                return _mm512_add_pd (a, b);
            }
            static D sub (D a, D b) noexcept
            {
                return _mm512_sub_pd (a, b);
            }
            static D mul (D a, D b) noexcept
            {
                return _mm512_mul_pd (a, b);
            }
            static D mulAdd (D a, D b, D c) noexcept
            {
                // Rounded once, after the sum, so the last bit can differ from a separate multiply
                // and add.
                return _mm512_fmadd_pd (a, b, c);
            }
            static D negMulAdd (D a, D b, D c) noexcept
            {
                return _mm512_fnmadd_pd (a, b, c);
            }

            static D wrapOnce (D q) noexcept
            {
                const auto one = _mm512_set1_pd (1.0);
                // Lanes below 1 keep q, the rest get q - 1: 1.25 becomes 0.25. The ordered
                // comparison leaves a NaN lane as it is.
                return _mm512_mask_sub_pd (q, _mm512_cmp_pd_mask (q, one, _CMP_GE_OQ), q, one);
            }

            static D flipSignIfOdd (D s, D shifted) noexcept
            {
                // Only the lowest bit of shifted's bit pattern survives the shift, landing on the
                // sign, so s is negated where that bit is 1. The XOR is on integers because the
                // one for doubles lies outside the foundation set.
                return _mm512_castsi512_pd (_mm512_xor_si512 (_mm512_castpd_si512 (s), _mm512_slli_epi64 (_mm512_castpd_si512 (shifted), 63)));
            }

            static __mmask16 ambiguousLanes (D s) noexcept
            {
                // The sum is taken in 32-bit halves, so a carry from the lower half doesn't reach
                // the upper one.
                const auto low = _mm512_add_epi32 (_mm512_and_si512 (_mm512_castpd_si512 (s), _mm512_set1_epi64 ((long long) body::droppedBitsMask)),
                                                   _mm512_set1_epi64 ((long long) body::windowOffset));
                // After the offset, one unsigned comparison tests a whole window of bit patterns.
                // Both halves of a double are tested, giving two mask bits per double.
                return _mm512_cmplt_epu32_mask (low, _mm512_set1_epi32 (1 << body::ambiguityShift));
            }

            static bool anyAmbiguous (D a, D b) noexcept
            {
                // Tells that some lane of a or b is in the window, not which one.
                return (ambiguousLanes (a) | ambiguousLanes (b)) != 0;
            }

            static F splatFloat (float x) noexcept
            {
                return _mm512_set1_ps (x);
            }
            static F loadFloats (const float* p) noexcept
            {
                return _mm512_loadu_ps (p);
            }
            static void storeFloats (float* p, F x) noexcept
            {
                _mm512_storeu_ps (p, x);
            }

            static F toFloats (D low, D high) noexcept
            {
                const auto lowFloats = _mm512_castpd_si512 (_mm512_castpd256_pd512 (_mm256_castps_pd (_mm512_cvtpd_ps (low))));
                // The cast leaves the upper 256 bits undefined until this insert fills them: low's
                // floats are lanes 0 to 7, high's are lanes 8 to 15.
                return _mm512_castsi512_ps (_mm512_inserti64x4 (lowFloats, _mm256_castps_si256 (_mm512_cvtpd_ps (high)), 1));
            }

            static F add (F a, F b) noexcept
            {
                return _mm512_add_ps (a, b);
            }
            static F sub (F a, F b) noexcept
            {
                return _mm512_sub_ps (a, b);
            }
            static F mul (F a, F b) noexcept
            {
                return _mm512_mul_ps (a, b);
            }
            static F max (F a, F b) noexcept
            {
                // Where either lane is NaN the result is b's lane, so the order of the arguments
                // matters.
                return _mm512_max_ps (a, b);
            }
            static F magnitude (F a) noexcept
            {
                return _mm512_abs_ps (a);
            }
            static float largest (F a) noexcept
            {
                return _mm512_reduce_max_ps (a);
            }
        };

        using Kernel = body::Kernel<Avx512>;
    } // namespace

    const LfoKernels detail::avx512Kernels { Kernel::modulate, Kernel::largestMagnitude, Kernel::sine, Kernel::sineDouble, InstructionSet::avx512, "avx512" };
} // namespace vyx::dsp
