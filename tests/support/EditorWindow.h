#pragma once

#include "Expected.h"
#include "Vst3Instance.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

namespace vyx::host
{
    /** The plug-in's editor shown the way a Linux DAW shows it, through the raw VST3 interfaces:
        IEditController::createView ("editor"), attached to an X window of the host's, with an
        IPlugFrame that offers the plug-in the host's run loop (Linux::IRunLoop). The plug-in
        registers its file descriptors and timers there, and pump() serves them on the calling
        thread, which thereby becomes the plug-in's message thread, as the GUI thread of a DAW does.

        A host on a high-density screen tells the view its content scale
        (IPlugViewContentScaleSupport::setContentScaleFactor), before attaching it or while it is
        open; the view then asks the frame for a window of its new size (IPlugFrame::resizeView),
        which this window takes.

        Needs an X display (xvfb-run). Use it on one thread; the instance must outlive it. Closing
        (the destructor) calls IPlugView::removed, releases the view and destroys the window.
    */
    class EditorWindow final
    {
    public:
        ~EditorWindow();

        struct Options
        {
            // The content scale told to the view before it is attached; 0 tells it none.
            double contentScale = 0.0;

            // Asks the view's size once before telling it the scale, as a host that lays out its
            // window before it knows the screen's scale; the window opens at the size asked after.
            bool askSizeBeforeScale = false;

            // Serves the run loop as Qtractor 1.5.4 does: one timer of the host's, every 200 ms,
            // for all the plug-in's timers (each runs on the first tick after its interval) and
            // its file descriptors, polled by select with a count of the highest descriptor,
            // one short, so that the highest is never seen ready.
            bool sharedTimer = false;
        };

        /** Creates the view, a window of the size it asks for, and attaches the view to it. */
        static Expected<std::unique_ptr<EditorWindow>> open (Vst3Instance&, const Options&);
        static Expected<std::unique_ptr<EditorWindow>> open (Vst3Instance&);

        /** Tells the open view another content scale. Fails if the view takes none. */
        Status setContentScale (double scale);

        /** Detaches the view (IPlugView::removed) and attaches it again to the same window at another
            content scale, as a host that keeps the view while its window is hidden: the window
            takes the size the view reports before attaching. */
        Status reattach (double scale);

        /** Serves the plug-in's file descriptors and timers for about this long. */
        void pump (int milliseconds);

        /** The window's size (the view's last request), and whether the view says it can be resized. */
        int getWidth() const noexcept;
        int getHeight() const noexcept;
        bool canResize() const noexcept;

        /** The size the view reported before it was last attached: the window's size then. */
        juce::Rectangle<int> getOpeningSize() const noexcept;

        /** What IPlugView::getSize reports now. */
        juce::Rectangle<int> askViewSize() const;

        /** The sizes the view asked the frame for (IPlugFrame::resizeView), in order. */
        std::vector<juce::Rectangle<int>> getResizeRequests() const;

        /** What the window shows, with the plug-in's view in it, in the screen's pixels. */
        juce::Image capture() const;

        /** Mouse input at a point of the window, in its pixels, as the X server delivers it to the
            plug-in's own window: a click of the left button, or a drag with it held, from the
            point by (dx, dy) in even steps. Each gesture comes a second after the one before
            (no double-click). Serve the run loop (pump) for the plug-in to take them. */
        void click (int x, int y);
        void drag (int x, int y, int dx, int dy, int steps);

        /** A key pressed and let go (an X keysym, e.g. XK_Up), as the X server delivers it to the
            plug-in's own window. */
        void key (unsigned long keysym);

    private:
        struct Impl;
        explicit EditorWindow (std::unique_ptr<Impl>);

        std::unique_ptr<Impl> impl;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorWindow)
    };
} // namespace vyx::host
