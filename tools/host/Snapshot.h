#pragma once

#include <juce_core/juce_core.h>

namespace vyx::host
{
    /** The size every editor view of this plug-in must have. */
    constexpr int expectedEditorWidth = 530;
    constexpr int expectedEditorHeight = 400;

    /** Opens the plug-in's editor through its VST3 view in a window (needs an X display, e.g.
        xvfb-run), runs the message loop for about 300 ms while audio is processed so that the
        meters move, and saves what the window shows as a PNG. Fails when there is no display or
        no view, or when the view is not a fixed 530 x 400; in the last case the PNG is still
        written. Never waits longer than a few seconds.
    */
    juce::Result takeSnapshot (const juce::File& bundle, const juce::File& png);
} // namespace vyx::host
