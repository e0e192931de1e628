/*
 * Picks a build of the LFO loops at run time. isSupported combines what this build contains with
 * what the processor reports, getKernels maps a set to its constant table, and getFastestKernels
 * takes the first supported set from the widest down.
 */
#include "LfoKernels.h"

#include <initializer_list>

namespace vyx::dsp
{
    bool isSupported (InstructionSet set) noexcept
    {
        switch (set)
        {
            case InstructionSet::portable: return true;
#if VYX_DSP_X86
            case InstructionSet::sse2: return true;
            case InstructionSet::avx2:
                // Makes the processor's feature data ready even if this is called during static
                // initialisation. FMA is a separate feature from AVX2, and the AVX2 kernels use
                // both.
                __builtin_cpu_init();
                return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
            case InstructionSet::avx512:
                __builtin_cpu_init();
                return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("fma");
#else
            case InstructionSet::sse2:
            case InstructionSet::avx2:
            case InstructionSet::avx512: return false;
#endif
        }

        return false;
    }

    const LfoKernels& getKernels (InstructionSet set) noexcept
    {
#if VYX_DSP_X86
        if (isSupported (set))
        {
            switch (set)
            {
                case InstructionSet::avx512: return detail::avx512Kernels;
                case InstructionSet::avx2: return detail::avx2Kernels;
                case InstructionSet::sse2: return detail::sse2Kernels;
                case InstructionSet::portable: break;
            }
        }
#endif
        (void) set;
        // Reached for the portable set and for any unsupported one, so a caller always gets
        // kernels that can run.
        return detail::portableKernels;
    }

    const LfoKernels& getFastestKernels() noexcept
    {
        // The order decides the result, as the first supported set wins.
        for (auto set : { InstructionSet::avx512, InstructionSet::avx2, InstructionSet::sse2 })
            if (isSupported (set))
                return getKernels (set);

        return detail::portableKernels;
    }
} // namespace vyx::dsp
