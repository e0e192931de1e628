#pragma once

namespace vyx::host
{
    /** Both JUCE copies in a hosting process (the host's and the plug-in's) talk to the X server.
        On a bare server with no window manager their requests for window-manager atoms that do
        not exist fail with BadAtom; those are expected and ignored. Other errors are reported
        instead of ending the process, as Xlib's default handler would. */
    void installXErrorHandler();
} // namespace vyx::host
