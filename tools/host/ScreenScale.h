#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vyx::host
{
    /** The content scale of the screen that shows this point (of the desktop, in its logical
        pixels), which a DAW passes its plug-ins' views: on Windows the screen's DPI over 96 (the
        program is DPI-aware: its manifest says so, and Windows does not stretch its windows);
        elsewhere the window scale the desktop publishes (XSETTINGS Gdk/WindowScalingFactor), or
        else the screen's DPI over 96, rounded, from 1 to 4. Needs the framework's GUI started
        (juce::ScopedJuceInitialiser_GUI). */
    double getScreenContentScale (juce::Point<int> where = {});
} // namespace vyx::host
