#pragma once

#include "LfoKernels.h"

#include <vector>

namespace formula
{
    /** The instruction sets this machine runs, each with its kernels. */
    inline std::vector<const vyx::dsp::LfoKernels*> supportedKernels()
    {
        std::vector<const vyx::dsp::LfoKernels*> result;

        for (auto set : { vyx::dsp::InstructionSet::portable, vyx::dsp::InstructionSet::sse2, vyx::dsp::InstructionSet::avx2, vyx::dsp::InstructionSet::avx512 })
            if (vyx::dsp::isSupported (set))
                result.push_back (&vyx::dsp::getKernels (set));

        return result;
    }
} // namespace formula
