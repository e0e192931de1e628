#include "LfoKernels.h"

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
                __builtin_cpu_init();
                return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
            case InstructionSet::sse2:
            case InstructionSet::avx2: return false;
#endif
        }

        return false;
    }

    const LfoKernels& getKernels (InstructionSet set) noexcept
    {
#if VYX_DSP_X86
        if (isSupported (set))
        {
            if (set == InstructionSet::avx2)
                return detail::avx2Kernels;

            if (set == InstructionSet::sse2)
                return detail::sse2Kernels;
        }
#endif
        (void) set;
        return detail::portableKernels;
    }

    const LfoKernels& getFastestKernels() noexcept
    {
        return getKernels (isSupported (InstructionSet::avx2) ? InstructionSet::avx2 : InstructionSet::sse2);
    }
} // namespace vyx::dsp
