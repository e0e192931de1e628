#pragma once

#include "Expected.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace vyx::host
{
    /** What the plug-in's editor view reported when it was shown. */
    struct EditorView
    {
        int width = 0, height = 0;
        bool resizable = false; // IPlugView::canResize did not say kResultFalse
        juce::MemoryBlock state; // the component state when the window closed
    };

    /** Opens the plug-in's editor through its VST3 view in a window (needs an X display, e.g.
        xvfb-run), runs the message loop for about 300 ms while audio is processed so that the
        meters move, saves what the window shows as a PNG and reports the view's size. With a
        scale other than 1, the host tells the view that content scale first, as a host on a
        high-density screen does, and the picture and size are in the screen's pixels. Fails when
        there is no display or no view, or the window cannot be captured or saved. Never waits
        longer than a few seconds.
    */
    Expected<EditorView> takeSnapshot (const juce::File& bundle, const juce::File& png, double scale = 1.0);

    /** The same, with the window left open for holdSeconds after the picture is saved (for a
        person or a test to use the editor, e.g. to drag a knob), then the component state read.
        With no scale, the view is told the scale of the screen the window is on, as a DAW tells
        it (getScreenContentScale), and told it again whenever that changes while the window is
        open. */
    Expected<EditorView> takeSnapshot (const juce::File& bundle, const juce::File& png, std::optional<double> scale, double holdSeconds);
} // namespace vyx::host
