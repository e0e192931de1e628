/*
 * Routes Xlib's asynchronous protocol errors to a callback that prints all but BadAtom to stderr.
 */
#include "XErrors.h"

#include <X11/Xlib.h>

#include <iostream>

namespace vyx::host
{
    namespace
    {
        int reportXError (Display* display, XErrorEvent* event)
        {
            if (event->error_code != BadAtom)
            {
                char text[256] = {};
                XGetErrorText (display, event->error_code, text, (int) sizeof (text));
                std::cerr << "vyx-host: X error ignored: " << text << " (request " << (int) event->request_code << ")" << std::endl;
            }

            // Xlib ignores this value; returning at all is what lets the process carry on.
            return 0;
        }
    } // namespace

    void installXErrorHandler()
    {
        // The handler is process-wide, covering every display connection, until a later
        // XSetErrorHandler call replaces it.
        XSetErrorHandler (reportXError);
    }
} // namespace vyx::host
