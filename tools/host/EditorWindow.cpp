/*
 * Opens a plug-in's VST3 editor inside a plain X11 window and keeps it running by serving its file
 * descriptors and timers. EditorWindow::open fills an Impl step by step: display, view, size,
 * window, frame, attachment. If a step fails, the early return lets Impl's destructor undo just
 * what was reached. The plug-in registers its handlers with the PlugFrame, which calls them only
 * while pump runs on the caller's thread. The frame borrows the display and window that Impl owns,
 * so view and frame are let go before either is closed.
 */
#include "EditorWindow.h"
#include "Vst3Interfaces.h"
#include "XErrors.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <poll.h>
#include <vector>

namespace vyx::host
{
    using namespace Steinberg;

    namespace
    {
        /** The host's side of a view: its frame, which resizes the window on request, and the run
            loop that serves the plug-in's file descriptors and timers when pumped. */
        class PlugFrame final : public IPlugFrame, public Linux::IRunLoop
        {
        public:
            PlugFrame (Display* d, ::Window w)
                : display (d), window (w)
            {
            }

            //==============================================================================
            tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
            {
                if (view == nullptr || newSize == nullptr)
                    return kInvalidArgument;

                // X refuses a window with a side of 0, so each side is at least 1: a request for 0
                // by 300 gives 1 by 300.
                XResizeWindow (display, window, (unsigned int) juce::jmax (1, newSize->getWidth()), (unsigned int) juce::jmax (1, newSize->getHeight()));
                // Xlib buffers requests; the flush sends the resize out before the view is told of
                // its new size.
                XFlush (display);
                return view->onSize (newSize);
            }

            //==============================================================================
            tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
            {
                if (handler == nullptr)
                    return kInvalidArgument;

                // The pointer is kept without an addRef, so the plug-in must unregister the
                // handler before destroying it. A handler that serves two descriptors has two
                // entries.
                handlers.push_back ({ handler, fd });
                return kResultOk;
            }

            tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
            {
                // Removes the handler's entries for all its descriptors at once. A handler that is
                // not in the list is no error.
                handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (const auto& h)
                                                { return h.handler == handler; }),
                                handlers.end());
                return kResultOk;
            }

            tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
            {
                // A timer with an interval of 0 would be due on each turn of pump's loop and leave
                // it no time to wait, so it is refused.
                if (handler == nullptr || milliseconds == 0)
                    return kInvalidArgument;

                // The first call comes a full interval after registration: at time 1000, a 16 ms
                // timer is first due at 1016.
                timers.push_back ({ handler, (double) milliseconds, now() + (double) milliseconds });
                return kResultOk;
            }

            tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
            {
                timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const auto& t)
                                              { return t.handler == handler; }),
                              timers.end());
                return kResultOk;
            }

            //==============================================================================
            void pump (int milliseconds)
            {
                // The deadline is fixed on entry, so time spent in callbacks counts towards it,
                // and a slow callback can carry the call past it. With 0 milliseconds nothing is
                // served.
                const auto end = now() + milliseconds;

                for (auto time = now(); time < end; time = now())
                {
                    // Waits until the deadline or the nearest timer, whichever comes first: with
                    // 50 ms left and a timer due in 12, the wait is 12. An overdue timer makes
                    // this negative, which is raised to 0 so that poll does not take it as a wait
                    // without end.
                    auto wait = end - time;

                    for (const auto& t : timers)
                        wait = juce::jmin (wait, t.due - time);

                    // Copies: a callback may register or unregister handlers.
                    const auto ready = readyHandlers ((int) juce::jmax (0.0, wait));

                    // A callback earlier in this round may have unregistered a later handler and
                    // destroyed it, so each copy is checked against the live list before it is
                    // called.
                    for (const auto& h : ready)
                        if (isRegistered (h))
                            h.handler->onFDIsSet (h.fd);

                    const auto due = timers;

                    for (const auto& t : due)
                    {
                        if (t.due > now())
                            continue;

                        auto registered = std::find_if (timers.begin(), timers.end(), [&t] (const auto& r)
                                                        { return r.handler == t.handler; });

                        // The callback of an earlier timer in this round has unregistered this
                        // one, so its pointer may no longer be valid.
                        if (registered == timers.end())
                            continue;

                        // Set before the callback, which may change the list and invalidate the
                        // iterator. Counting from now means missed ticks are not made up: a 16 ms
                        // timer due at 1016 but served at 1040 is next due at 1056.
                        registered->due = now() + registered->interval;
                        t.handler->onTimer();
                    }
                }
            }

            //==============================================================================
            tresult PLUGIN_API queryInterface (const TUID queryIid, void** object) override
            {
                // Both bases derive from FUnknown, so a direct cast to it would be ambiguous.
                // Answering with the IPlugFrame part gives the object one stable identity pointer.
                if (FUnknownPrivate::iidEqual (queryIid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (queryIid, FUnknown::iid))
                {
                    addRef();
                    *object = static_cast<IPlugFrame*> (this);
                    return kResultOk;
                }

                // This is how a plug-in gets from its frame to the run loop. The cast matters, as
                // the two bases lie at different addresses in the object.
                if (FUnknownPrivate::iidEqual (queryIid, Linux::IRunLoop::iid))
                {
                    addRef();
                    *object = static_cast<Linux::IRunLoop*> (this);
                    return kResultOk;
                }

                *object = nullptr;
                return kNoInterface;
            }

            uint32 PLUGIN_API addRef() override
            {
                return ++refCount;
            }

            uint32 PLUGIN_API release() override
            {
                // The count is kept in a local because the member is gone after the delete.
                const auto count = --refCount;

                if (count == 0)
                    delete this;

                return count;
            }

        private:
            struct Handler
            {
                Linux::IEventHandler* handler;
                Linux::FileDescriptor fd;
            };

            struct Timer
            {
                Linux::ITimerHandler* handler;
                // Both are in milliseconds: interval is a length, due a point on the clock that
                // now() reads.
                double interval, due;
            };

            static double now()
            {
                return juce::Time::getMillisecondCounterHiRes();
            }

            // Compares the descriptor too, so a handler that has moved to another descriptor is
            // not called for the old one.
            bool isRegistered (const Handler& h) const
            {
                return std::any_of (handlers.begin(), handlers.end(), [&h] (const auto& r)
                                    { return r.handler == h.handler && r.fd == h.fd; });
            }

            std::vector<Handler> readyHandlers (int timeoutMs) const
            {
                std::vector<pollfd> fds;

                // Built in the order of handlers, so index i means the same registration in both
                // lists below.
                for (const auto& h : handlers)
                    fds.push_back ({ h.fd, POLLIN, 0 });

                std::vector<Handler> ready;

                // With nothing to poll, sleeping uses up the wait; returning at once would make
                // pump spin until its next timer or deadline.
                if (fds.empty())
                {
                    juce::Thread::sleep (timeoutMs);
                    return ready;
                }

                // A timeout, or a poll cut short by a signal, gives an empty list and pump goes
                // round again. A hang-up or error also counts as ready, so the handler can learn
                // of it.
                if (poll (fds.data(), (nfds_t) fds.size(), timeoutMs) > 0)
                    for (size_t i = 0; i < fds.size(); ++i)
                        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                            ready.push_back (handlers[i]);

                return ready;
            }

            Display* display;
            ::Window window;
            std::vector<Handler> handlers;
            std::vector<Timer> timers;
            // Starts at the creator's own reference, which owned() takes over without adding
            // another.
            std::atomic<uint32> refCount { 1 };

            JUCE_DECLARE_NON_COPYABLE (PlugFrame)
        };
    } // namespace

    //==============================================================================
    struct EditorWindow::Impl
    {
        // Also runs when open gives up halfway, hence the check before each step.
        ~Impl()
        {
            if (view != nullptr)
            {
                if (attached)
                    view->removed();

                // The view drops its pointer to the frame while the frame still exists; only then
                // are both references released.
                view->setFrame (nullptr);
                view = nullptr;
            }

            frame = nullptr;

            if (display != nullptr)
            {
                // The window goes first, since destroying it needs the open connection.
                if (window != 0)
                    XDestroyWindow (display, window);

                XCloseDisplay (display);
            }
        }

        Display* display = nullptr;
        ::Window window = 0;
        IPtr<IPlugView> view;
        IPtr<PlugFrame> frame;
        // As the view reported it in open; resizeView does not change it.
        ViewRect size;
        bool attached = false, resizable = false;
    };

    EditorWindow::EditorWindow (std::unique_ptr<Impl> i)
        : impl (std::move (i))
    {
    }

    // Defined here because unique_ptr needs the complete Impl to delete it.
    EditorWindow::~EditorWindow() = default;

    Expected<std::unique_ptr<EditorWindow>> EditorWindow::open (Vst3Instance& instance)
    {
        auto impl = std::make_unique<Impl>();
        // A null name makes Xlib use the DISPLAY environment variable.
        impl->display = XOpenDisplay (nullptr);

        if (impl->display == nullptr)
            return Error::editor ("no X display to show the editor on (run under xvfb-run)");

        // Xlib's default handler ends the process on a protocol error, so this comes before the
        // view and window exist.
        installXErrorHandler();

        // createView hands over a reference that is already counted, so owned() adds none.
        impl->view = owned (instance.getController()->createView (Vst::ViewType::kEditor));

        if (impl->view == nullptr)
            return Error::editor ("the plug-in offers no editor view");

        if (impl->view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
            return Error::editor ("the editor view cannot be embedded in an X window");

        if (impl->view->getSize (&impl->size) != kResultOk || impl->size.getWidth() <= 0 || impl->size.getHeight() <= 0)
            return Error::editor ("the editor view reports no size");

        impl->resizable = impl->view->canResize() != kResultFalse;

        const auto screen = DefaultScreen (impl->display);
        impl->window = XCreateSimpleWindow (impl->display, RootWindow (impl->display, screen), 0, 0,
                                            (unsigned int) impl->size.getWidth(), (unsigned int) impl->size.getHeight(),
                                            0, BlackPixel (impl->display, screen), BlackPixel (impl->display, screen));
        XMapWindow (impl->display, impl->window);
        // Waits until the server has handled the requests. A plug-in may use a connection of its
        // own, on which the window must already exist.
        XSync (impl->display, False);

        impl->frame = owned (new PlugFrame (impl->display, impl->window));
        // Set before attaching, as the view may ask for the run loop or a resize from within
        // attached().
        impl->view->setFrame (impl->frame);

        // The window's ID itself travels in the pointer argument, not the address of a variable.
        if (impl->view->attached (reinterpret_cast<void*> (impl->window), kPlatformTypeX11EmbedWindowID) != kResultOk)
            return Error::editor ("the editor view could not be attached to a window");

        // Set only after success, so that a failed attachment is not followed by removed().
        impl->attached = true;
        return std::unique_ptr<EditorWindow> (new EditorWindow (std::move (impl)));
    }

    void EditorWindow::pump (int milliseconds)
    {
        // The frame is never null here, as open constructs an EditorWindow only after every step
        // has succeeded.
        impl->frame->pump (milliseconds);
    }

    int EditorWindow::getWidth() const noexcept
    {
        return impl->size.getWidth();
    }

    int EditorWindow::getHeight() const noexcept
    {
        return impl->size.getHeight();
    }

    bool EditorWindow::canResize() const noexcept
    {
        return impl->resizable;
    }
} // namespace vyx::host
