// The LFO's inner loops with AVX2 and FMA: four doubles at a time. This file alone is compiled
// for those instructions; it is called only after the processor was found to have them.
#include "LfoKernelBody.h"

#include <immintrin.h>

namespace vyx::dsp
{
    namespace
    {
        // Plugs into body::Kernel as V. A group is eight samples: two registers of four doubles
        // for the phases and one register of eight floats for the audio.
        struct Avx2
        {
            static constexpr int width = 4;
            static constexpr int floats = 8;

            using D = __m256d;
            using F = __m256;

            static D splat (double x) noexcept
            {
                return _mm256_set1_pd (x);
            }
            static D ramp() noexcept
            {
                // The arguments run from the highest lane to the lowest, so lane 0 holds 0.0 and
                // matches the first sample.
                return _mm256_set_pd (3.0, 2.0, 1.0, 0.0);
            }
            static D load (const double* p) noexcept
            {
                // The unaligned form is needed because the loops load from callers' arrays at any
                // address.
                return _mm256_loadu_pd (p);
            }
            static void store (double* p, D x) noexcept
            {
                _mm256_storeu_pd (p, x);
            }
            static D add (D a, D b) noexcept
            {
                return _mm256_add_pd (a, b);
            }
            static D sub (D a, D b) noexcept
            {
                return _mm256_sub_pd (a, b);
            }
            static D mul (D a, D b) noexcept
            {
                return _mm256_mul_pd (a, b);
            }
            static D mulAdd (D a, D b, D c) noexcept
            {
                return _mm256_fmadd_pd (a, b, c);
            }

            static D negMulAdd (D a, D b, D c) noexcept
            {
                return _mm256_fnmadd_pd (a, b, c);
            }
            static D wrapOnce (D q) noexcept
            {
                // The comparison gives all ones or all zeros per lane, so the AND leaves 1.0 or
                // 0.0 to subtract: 1.25 becomes 0.25 and 0.75 stays. Once is enough, as two values
                // below 1 add up to less than 2.
                const auto one = _mm256_set1_pd (1.0);
                return _mm256_sub_pd (q, _mm256_and_pd (_mm256_cmp_pd (q, one, _CMP_GE_OQ), one));
            }

            static D flipSignIfOdd (D s, D shifted) noexcept
            {
                // Shifting left by 63 leaves only the lowest bit, now in the sign position, so the
                // XOR negates lanes where k is 1 and leaves those where it is 0 or 2.
                return _mm256_xor_pd (s, _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_castpd_si256 (shifted), 63)));
            }

            // Sets the 32-bit lanes whose dropped bits lie in the window. Dropped bits of exactly
            // 1 << 28 become 256, which shifts to 0 and matches. A high half becomes 0x40000000,
            // which shifts to a nonzero value and never matches. Adding in 32-bit lanes keeps the
            // low half's wrap from carrying upwards.
            static __m256i ambiguousLanes (D s) noexcept
            {
                const auto low = _mm256_add_epi32 (_mm256_and_si256 (_mm256_castpd_si256 (s), _mm256_set1_epi64x ((long long) body::droppedBitsMask)),
                                                   _mm256_set1_epi64x ((long long) body::windowOffset));
                return _mm256_cmpeq_epi32 (_mm256_srli_epi32 (low, body::ambiguityShift), _mm256_setzero_si256());
            }

            static bool anyAmbiguous (D a, D b) noexcept
            {
                // Joining both registers first lets one test cover all eight values; testz is true
                // only when no bit is set.
                const auto lanes = _mm256_or_si256 (ambiguousLanes (a), ambiguousLanes (b));
                return ! _mm256_testz_si256 (lanes, lanes);
            }

            static F splatFloat (float x) noexcept
            {
                return _mm256_set1_ps (x);
            }
            static F loadFloats (const float* p) noexcept
            {
                return _mm256_loadu_ps (p);
            }
            static void storeFloats (float* p, F x) noexcept
            {
                _mm256_storeu_ps (p, x);
            }

            static F toFloats (D low, D high) noexcept
            {
                // Each conversion yields four floats. The low half must come from the first
                // register to keep the samples in order.
                return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (low)), _mm256_cvtpd_ps (high), 1);
            }

            static F add (F a, F b) noexcept
            {
                return _mm256_add_ps (a, b);
            }
            static F sub (F a, F b) noexcept
            {
                return _mm256_sub_ps (a, b);
            }
            static F mul (F a, F b) noexcept
            {
                return _mm256_mul_ps (a, b);
            }
            static F max (F a, F b) noexcept
            {
                return _mm256_max_ps (a, b);
            }
            static F magnitude (F a) noexcept
            {
                // -0.0f has only the sign bit set, so clearing that bit gives the absolute value.
                return _mm256_andnot_ps (_mm256_set1_ps (-0.0f), a);
            }

            static float largest (F a) noexcept
            {
                // Halves the candidates at each step, from eight lanes to four, two and one, with
                // the result in lane 0.
                auto m = _mm_max_ps (_mm256_castps256_ps128 (a), _mm256_extractf128_ps (a, 1));
                m = _mm_max_ps (m, _mm_movehl_ps (m, m));
                m = _mm_max_ss (m, _mm_shuffle_ps (m, m, 1));
                return _mm_cvtss_f32 (m);
            }
        };

        using Kernel = body::Kernel<Avx2>;
    } // namespace

    // The entries must follow the field order of LfoKernels. modulate and sine are overloaded, and
    // the field's pointer type selects the form that takes the mode and the one that writes
    // floats.
    const LfoKernels detail::avx2Kernels { Kernel::modulate, Kernel::largestMagnitude, Kernel::sine, Kernel::sineDouble, InstructionSet::avx2, "avx2" };
} // namespace vyx::dsp
