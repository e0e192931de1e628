#pragma once

namespace test
{
    /** Lets the editor's tests run on a virtual display with no window manager
        (IgnoreBadAtoms.cpp, kept apart from the framework's names). */
    void ignoreBadAtoms();
}
