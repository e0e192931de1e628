// The LFO's inner loops in plain C++, one sample at a time, for any processor.
#include "LfoKernelBody.h"

namespace vyx::dsp
{
    namespace
    {
        // Offers the same operations as the vector versions on one double and a pair of floats, so
        // that the shared kernel template can run without vector instructions.
        struct Scalar
        {
            static constexpr int width = 1;
            // Two, not one, because toFloats joins the results of two D values in one F.
            static constexpr int floats = 2;

            using D = double;

            struct F
            {
                float v[2];
            };

            static D splat (double x) noexcept
            {
                return x;
            }
            static D ramp() noexcept
            {
                // The only lane has index 0.
                return 0.0;
            }
            static D load (const double* p) noexcept
            {
                return *p;
            }
            static void store (double* p, D x) noexcept
            {
                *p = x;
            }
            static D add (D a, D b) noexcept
            {
                return a + b;
            }
            static D sub (D a, D b) noexcept
            {
                return a - b;
            }
            static D mul (D a, D b) noexcept
            {
                return a * b;
            }
            static D mulAdd (D a, D b, D c) noexcept
            {
                return a * b + c;
            }
            static D negMulAdd (D a, D b, D c) noexcept
            {
                return c - a * b;
            }
            static D wrapOnce (D q) noexcept
            {
                // 1.25 becomes 0.25 and exactly 1.0 becomes 0.0. A single subtraction reaches [0,
                // 1) only for q in [0, 2).
                return q >= 1.0 ? q - 1.0 : q;
            }

            static D flipSignIfOdd (D s, D shifted) noexcept
            {
                std::uint64_t bits, k;
                // memcpy reads the bit patterns without breaking the aliasing rules.
                std::memcpy (&bits, &s, sizeof (bits));
                std::memcpy (&k, &shifted, sizeof (k));
                // Every bit but the lowest is shifted out: a k ending in binary 101 flips the sign
                // of s, one ending in 100 leaves s alone.
                bits ^= k << 63;
                std::memcpy (&s, &bits, sizeof (bits));
                return s;
            }

            static bool anyAmbiguous (D a, D b) noexcept
            {
                // Member bodies are compiled once the struct is complete, which is why
                // Kernel<Scalar> can be named here. b is tested only if a isn't ambiguous.
                return body::Kernel<Scalar>::isAmbiguous (a) || body::Kernel<Scalar>::isAmbiguous (b);
            }

            static F splatFloat (float x) noexcept
            {
                return { { x, x } };
            }
            static F loadFloats (const float* p) noexcept
            {
                return { { p[0], p[1] } };
            }
            static void storeFloats (float* p, F x) noexcept
            {
                p[0] = x.v[0];
                p[1] = x.v[1];
            }
            static F toFloats (D low, D high) noexcept
            {
                return { { (float) low, (float) high } };
            }
            static F add (F a, F b) noexcept
            {
                return { { a.v[0] + b.v[0], a.v[1] + b.v[1] } };
            }
            static F sub (F a, F b) noexcept
            {
                return { { a.v[0] - b.v[0], a.v[1] - b.v[1] } };
            }
            static F mul (F a, F b) noexcept
            {
                return { { a.v[0] * b.v[0], a.v[1] * b.v[1] } };
            }
            static F max (F a, F b) noexcept
            {
                // A comparison with NaN is false, so a's value is kept if either one is NaN.
                return { { a.v[0] < b.v[0] ? b.v[0] : a.v[0], a.v[1] < b.v[1] ? b.v[1] : a.v[1] } };
            }
            static F magnitude (F a) noexcept
            {
                return { { fabsf (a.v[0]), fabsf (a.v[1]) } };
            }
            static float largest (F a) noexcept
            {
                return a.v[0] < a.v[1] ? a.v[1] : a.v[0];
            }
        };

        using Kernel = body::Kernel<Scalar>;
    } // namespace

    // The entries are matched to the members of LfoKernels by position, so their order must follow
    // that type.
    const LfoKernels detail::portableKernels { Kernel::modulate, Kernel::largestMagnitude, Kernel::sine, Kernel::sineDouble, InstructionSet::portable, "portable" };
} // namespace vyx::dsp
