// The stand-ins that let the shipped binaries run with glibc 2.34 (cmake/portable/), against what
// glibc 2.35 and later give: the same numbers from hypot, the same exception data found for an
// address (and exceptions caught in a module linked as the plug-in is), and the C library's stderr
// for the linked-in libpng and libjpeg.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

// These names follow the linker's `--wrap` convention, where calls to `hypot` are sent to
// `__wrap_hypot`. The tests call the replacements directly and compare them with the C library. C
// linkage carries no parameter types, so a declaration here that differs from the definition would
// still link.
extern "C"
{
    double __wrap_hypot (double, double);
    float __wrap_hypotf (float, float);
    int __wrap__dl_find_object (void*, struct dl_find_object*);
    extern FILE* vyxStandardError;
}

namespace
{
    template<typename Float>
    auto bits (Float x)
    {
        // An unsigned integer as wide as the float type: 64 bits for double, 32 for float. Copying
        // the bytes avoids reading a float through a pointer to another type.
        std::conditional_t<sizeof (Float) == 8, std::uint64_t, std::uint32_t> b;
        std::memcpy (&b, &x, sizeof (b));
        return b;
    }

    TEST (PortableShims, HypotGivesTheSameBits)
    {
        constexpr auto inf = std::numeric_limits<double>::infinity();
        constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
        // Read at run time, so that no call is worked out by the compiler instead.
        const volatile double values[] = { 0.0, -0.0, 1.0, -3.0, 4.0, 0.1, 1.0e-310, 5.0e-324, 1.0e154, 1.7e308, -1.7e308, inf, -inf, nan };

        // Every ordered pair is tried, 14 * 14 = 196 of them, so the argument order is covered
        // too. With 1.0e154 twice, the plain sum of squares is 2.0e308, beyond the largest double,
        // though the true result of about 1.41e154 is an ordinary number.
        for (const double x : values)
            for (const double y : values)
            {
                SCOPED_TRACE (std::to_string (x) + ", " + std::to_string (y));
                // Compared as bits because NaN never equals itself, and because 0.0 and -0.0 would
                // pass as equal.
                EXPECT_EQ (bits (__wrap_hypot (x, y)), bits (std::hypot (x, y)));
                EXPECT_EQ (bits (__wrap_hypotf ((float) x, (float) y)), bits (std::hypot ((float) x, (float) y)));
            }
    }

    int inThisProgram()
    {
        return 1;
    }

    TEST (PortableShims, FindsTheExceptionDataGlibcFinds)
    {
        void* libm = dlopen ("libm.so.6", RTLD_NOW);
        ASSERT_NE (libm, nullptr);
        int onTheStack = 0;
        // Static, so that it lies in the program's own data, unlike the local above it, which is
        // on the stack and belongs to no loaded module.
        static int inData = 0;

        const struct
        {
            const char* name;
            void* address;
            bool found;
        } cases[] = {
            { "a function of this program", (void*) &inThisProgram, true },
            { "data of this program", (void*) &inData, true },
            { "a function of the C library", dlsym (RTLD_DEFAULT, "printf"), true },
            { "a function of a loaded library", dlsym (libm, "cos"), true },
            { "the stack", (void*) &onTheStack, false },
            { "nothing", nullptr, false },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            dl_find_object expected {}, found {};
            // The function returns 0 when it finds the address. Asserting both results first means
            // the fields below are only compared when both calls have filled them in.
            ASSERT_EQ (_dl_find_object (c.address, &expected) == 0, c.found);
            ASSERT_EQ (__wrap__dl_find_object (c.address, &found) == 0, c.found);

            if (c.found)
            {
                EXPECT_NE (found.dlfo_eh_frame, nullptr);
                EXPECT_EQ (found.dlfo_eh_frame, expected.dlfo_eh_frame);
                // The map is a half-open range that must contain the address. It may be narrower
                // than the one glibc reports but must not reach outside it, while the exception
                // data has to be the very same pointer.
                EXPECT_LE ((std::uintptr_t) found.dlfo_map_start, (std::uintptr_t) c.address);
                EXPECT_GT ((std::uintptr_t) found.dlfo_map_end, (std::uintptr_t) c.address);
                EXPECT_GE ((std::uintptr_t) found.dlfo_map_start, (std::uintptr_t) expected.dlfo_map_start);
                EXPECT_LE ((std::uintptr_t) found.dlfo_map_end, (std::uintptr_t) expected.dlfo_map_end);
            }
        }

        dlclose (libm);
    }

    TEST (PortableShims, ExceptionsAreCaughtInAModuleLinkedLikeThePlugIn)
    {
        // `RTLD_NOW` resolves the symbols while loading, so a missing one fails here with a
        // message and not in the middle of a throw. `RTLD_LOCAL` keeps the module's symbols from
        // being used by libraries loaded later.
        void* module = dlopen (VYX_UNWIND_PROBE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (module, nullptr) << dlerror();
        const auto catchInModule = reinterpret_cast<int (*) (int)> (dlsym (module, "vyxCatchInModule"));
        ASSERT_NE (catchInModule, nullptr);

        // The module returns the negated depth when it catches its own exception, so 20 gives -20.
        // It returns 1 if the message does not match, which none of these depths can produce.
        // Depth 0 throws without any recursion.
        for (const auto depth : { 0, 1, 20 })
            EXPECT_EQ (catchInModule (depth), -depth) << "thrown " << depth << " calls deep";

        dlclose (module);
    }

    TEST (PortableShims, LinkedInImageLibrariesWriteToStandardError)
    {
        EXPECT_EQ (vyxStandardError, stderr);
    }
} // namespace
