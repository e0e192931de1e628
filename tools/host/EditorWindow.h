#pragma once

#include "Expected.h"
#include "Vst3Instance.h"

#include <memory>

namespace vyx::host
{
    /** The plug-in's editor shown the way a Linux DAW shows it, through the raw VST3 interfaces:
        IEditController::createView ("editor"), attached to an X window of the host's, with an
        IPlugFrame that offers the plug-in the host's run loop (Linux::IRunLoop). The plug-in
        registers its file descriptors and timers there, and pump() serves them on the calling
        thread, which thereby becomes the plug-in's message thread, as the GUI thread of a DAW does.

        Needs an X display (xvfb-run). Use it on one thread; the instance must outlive it. Closing
        (the destructor) calls IPlugView::removed, releases the view and destroys the window.
    */
    class EditorWindow final
    {
    public:
        ~EditorWindow();

        /** Creates the view, a window of the size it asks for, and attaches the view to it. */
        static Expected<std::unique_ptr<EditorWindow>> open (Vst3Instance&);

        /** Serves the plug-in's file descriptors and timers for about this long. */
        void pump (int milliseconds);

        /** The size the view asked for, and whether it says it can be resized. */
        int getWidth() const noexcept;
        int getHeight() const noexcept;
        bool canResize() const noexcept;

    private:
        struct Impl;
        explicit EditorWindow (std::unique_ptr<Impl>);

        std::unique_ptr<Impl> impl;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorWindow)
    };
} // namespace vyx::host
