#pragma once

namespace vyx::dsp
{
    /** The instruction sets the LFO's inner loops are built for. Every one of them gives the same
        bits as the plain formula; they differ only in speed. */
    enum class InstructionSet
    {
        portable, // plain C++, one sample at a time: any processor
        sse2, // two doubles at a time: every x86-64 processor
        avx2, // four doubles at a time, with fused multiply-add
        avx512 // eight doubles at a time
    };

    /** How the second channel is treated. */
    enum class ChannelMode
    {
        mono, // one channel, following the left LFO
        linked, // two channels with the same gain (no stereo offset)
        stereo // two channels, the right LFO ahead of the left by an offset
    };

    /** One build of the LFO's inner loops.

        The LFO value of a phase q (in cycles) is the float that the formula
            float (std::sin (q * 6.283185307179586)) * 0.5f + 0.5f
        gives, bit for bit, and a sample's gain is 1.0f - lfo * depth in float.
    */
    struct LfoKernels
    {
        /** Multiplies left[i] by the gain for the phase p = phaseStart + i * phaseStep, and
            right[i] (in the linked and stereo modes) by the gain for p, or in the stereo mode for
            p + rightOffset wrapped once into [0, 1). The phases must be exact, as a PhaseRun's are,
            and lie in [0, 1), and rightOffset in [0, 1). Returns the largest magnitude among the
            samples written. */
        float (*modulate) (float* left, float* right, int numSamples, double phaseStart, double phaseStep,
                           double rightOffset, float depth, ChannelMode mode) noexcept;

        /** The largest magnitude among numSamples samples, 0 for none. */
        float (*largestMagnitude) (const float* samples, int numSamples) noexcept;

        /** Writes float (std::sin (phases[i] * 6.283185307179586)) for phases in [0, 1) and
            returns how many of them were near enough to a rounding boundary of the float that the
            fast sine handed them to std::sin. */
        int (*sine) (const double* phases, float* out, int numSamples) noexcept;

        /** The fast sine alone, in double, before the conversion and its check: for measuring how
            far it is from std::sin. */
        void (*sineDouble) (const double* phases, double* out, int numSamples) noexcept;

        InstructionSet instructionSet;
        const char* name;
    };

    /** True if this build has the kernels and the processor runs them. */
    bool isSupported (InstructionSet) noexcept;

    /** The kernels for an instruction set, or the portable ones when it is not supported. */
    const LfoKernels& getKernels (InstructionSet) noexcept;

    /** The fastest kernels this processor runs, chosen once. */
    const LfoKernels& getFastestKernels() noexcept;

    namespace detail
    {
        // Each build of the kernels, defined in its own file (x86-64 only for all but portable).
        extern const LfoKernels portableKernels;
        extern const LfoKernels sse2Kernels;
        extern const LfoKernels avx2Kernels;
        extern const LfoKernels avx512Kernels;
    } // namespace detail
} // namespace vyx::dsp
