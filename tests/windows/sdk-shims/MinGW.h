// Force-included into the VST3 SDK's library when it is built for the Windows benchmark: MinGW's
// C runtime (msvcrt) has no aligned_alloc, which the SDK's alignedalloc.h takes from std where the
// compiler is not MSVC. The one caller, the SDK's data exchange code, is not used by the example
// the benchmark loads; an aligned block from here is freed with std::free, as that header does,
// which __mingw_aligned_malloc's blocks cannot be: so this one aborts instead of corrupting.
#pragma once
#include <cstdlib>

namespace std
{
    inline void* aligned_alloc (size_t, size_t)
    {
        std::abort();
    }
} // namespace std
