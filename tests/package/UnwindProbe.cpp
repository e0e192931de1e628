// A module linked the way the plug-in is (the C++ runtime and libgcc linked in, with the stand-ins
// for glibc 2.35): an exception thrown inside it must be caught inside it, which needs the
// unwinder to find the module's exception data.

#include <stdexcept>
#include <string>

namespace
{
    [[gnu::noinline]] int throwFrom (int depth)
    {
        if (depth == 0)
            throw std::runtime_error ("thrown in the module");

        return throwFrom (depth - 1) + 1;
    }
} // namespace

/** The depth it threw from, negated, once caught. */
extern "C" __attribute__ ((visibility ("default"))) int vyxCatchInModule (int depth);

extern "C" int vyxCatchInModule (int depth)
{
    try
    {
        return throwFrom (depth);
    }
    catch (const std::runtime_error& e)
    {
        return std::string (e.what()) == "thrown in the module" ? -depth : 1;
    }
}
