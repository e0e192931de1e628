// Kept apart from the tests: Xlib's header defines macros (KeyPress, Bool) that clash with the
// framework's names.
#include "IgnoreBadAtoms.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace test
{
    /** On a virtual display with no window manager, the framework's requests for the manager's
        atoms fail with BadAtom, which Xlib's own handler would end the process for. Other errors
        are printed (and fail the test through its output). */
    void ignoreBadAtoms()
    {
        XSetErrorHandler ([] (Display*, XErrorEvent* event)
                          {
                              if (event->error_code != BadAtom)
                                  std::fprintf (stderr, "ERROR: X error %d (request %d)\n", (int) event->error_code, (int) event->request_code);
                              return 0; });
    }
}
