#pragma once

namespace vyx::dsp
{
    /** a == b for floating-point values, where exactness is meant (a tie, a zero step, a value
        that was set rather than computed); says so to -Wfloat-equal. */
    template<typename Type>
    constexpr bool exactlyEqual (Type a, Type b)
    {
#if defined(__GNUC__)
    #pragma GCC diagnostic push
    #pragma GCC diagnostic ignored "-Wfloat-equal"
#endif
        return a == b;
#if defined(__GNUC__)
    #pragma GCC diagnostic pop
#endif
    }
} // namespace vyx::dsp
