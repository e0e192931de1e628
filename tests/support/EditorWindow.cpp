/*
 * Shows a plug-in's VST3 editor in a plain X11 window, drives it with made-up mouse and key
 * events, and reads its pixels back. Opening goes in stages (display, view, scale, size, window,
 * frame, attach), and a failure at any stage returns an error while the half-built state cleans up
 * after itself. The plug-in's registered handlers and timers run only while the window is pumped,
 * so input sent to it needs a pump before its effect can be seen. Resize requests are recorded by
 * the frame, and the latest one decides the size reported and captured.
 */
#include "EditorWindow.h"
#include "Vst3Interfaces.h"
#include "XErrors.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#undef Status // Xlib's, which would stand for the result type of this library

#include <algorithm>
#include <atomic>
#include <poll.h>
#include <sys/select.h>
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
            // Borrows the display and the window, whose lifetime the owner of the frame manages.
            PlugFrame (Display* d, ::Window w, bool shared)
                : display (d), window (w), sharedTimer (shared)
            {
            }

            //==============================================================================
            tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
            {
                if (view == nullptr || newSize == nullptr)
                    return kInvalidArgument;

                // Recorded before the view is told, so the reported size is already the new one if
                // onSize leads to further calls. The request is kept as asked, without the clamp
                // below.
                requests.push_back ({ newSize->left, newSize->top, newSize->getWidth(), newSize->getHeight() });
                // X refuses a window with a side of zero, hence at least 1 pixel each way.
                XResizeWindow (display, window, (unsigned int) juce::jmax (1, newSize->getWidth()), (unsigned int) juce::jmax (1, newSize->getHeight()));
                XFlush (display);
                // The view learns its new size within its own request, and its answer becomes the
                // result of that request.
                return view->onSize (newSize);
            }

            const std::vector<juce::Rectangle<int>>& getRequests() const noexcept
            {
                return requests;
            }

            /** After the window is sized anew, only later requests count. */
            void forgetRequests()
            {
                requests.clear();
            }

            //==============================================================================
            tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
            {
                if (handler == nullptr)
                    return kInvalidArgument;

                // One entry per handler and descriptor, so a handler may watch several. The
                // pointer is stored without taking a reference, so the handler must unregister
                // before it is destroyed.
                handlers.push_back ({ handler, fd });
                return kResultOk;
            }

            tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
            {
                // Drops every descriptor of this handler at once. Removing an unknown handler
                // changes nothing and still succeeds.
                handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (const auto& h)
                                                { return h.handler == handler; }),
                                handlers.end());
                return kResultOk;
            }

            tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
            {
                // An interval of zero would be due again at once on every pass, and the pump would
                // never get to wait.
                if (handler == nullptr || milliseconds == 0)
                    return kInvalidArgument;

                // First due a full interval from now: 30 ms registered at 1000 is due at 1030.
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
                if (sharedTimer)
                    pumpOnSharedTimer (milliseconds);
                else
                    pumpOnOwnTimers (milliseconds);
            }

            // Serves timers in fixed rounds instead of at their own due times. The loop tests its
            // end last, so even a pump of 0 ms runs one round.
            void pumpOnSharedTimer (int milliseconds)
            {
                // Each round adds this many milliseconds to every timer, whatever the clock says.
                // A 500 ms timer counts 200, 400, 600 and fires in the third round; a 30 ms timer
                // fires just once a round.
                constexpr int tick = 200;
                const auto end = now() + milliseconds;

                do
                {
                    // Copies: a callback may register or unregister handlers.
                    const auto due = timers;

                    for (const auto& t : due)
                    {
                        auto registered = std::find_if (timers.begin(), timers.end(), [&t] (const auto& r)
                                                        { return r.handler == t.handler; });

                        // The registration test comes first, so a timer that an earlier callback
                        // removed is neither advanced nor called. The time is added to the live
                        // entry, since the copy is thrown away after the round.
                        if (registered == timers.end() || (registered->elapsed += tick) < registered->interval)
                            continue;

                        // Reset before the callback, because onTimer may unregister the timer and
                        // leave this iterator dangling. Time beyond the interval is dropped, not
                        // carried over.
                        registered->elapsed = 0.0;
                        t.handler->onTimer();
                    }

                    fd_set readable;
                    FD_ZERO (&readable);
                    int count = 0;

                    for (const auto& h : handlers)
                    {
                        FD_SET (h.fd, &readable);
                        count = juce::jmax (count, h.fd);
                    }

                    // The field counts microseconds: 200 * 1000 is 0.2 seconds. It is set up anew
                    // each round because select on Linux may overwrite it with the time left.
                    timeval timeout { 0, tick * 1000 };

                    if (select (count, &readable, nullptr, nullptr, &timeout) > 0)
                    {
                        const auto ready = handlers;

                        for (const auto& h : ready)
                            if (FD_ISSET (h.fd, &readable) && isRegistered (h))
                                h.handler->onFDIsSet (h.fd);
                    }
                } while (now() < end);
            }

            // Sleeps until a descriptor is ready, the nearest timer is due or the time is up, then
            // serves descriptors before timers. Unlike the shared timer, a pump of 0 ms does
            // nothing.
            void pumpOnOwnTimers (int milliseconds)
            {
                const auto end = now() + milliseconds;

                for (auto time = now(); time < end; time = now())
                {
                    // Starts from the time left and shrinks to the nearest due time. With 100 ms
                    // left and timers due in 30 and 50, the wait is 30. An overdue timer makes it
                    // negative, which is raised to 0 below because poll takes a negative timeout
                    // as wait forever.
                    auto wait = end - time;

                    for (const auto& t : timers)
                        wait = juce::jmin (wait, t.due - time);

                    // Copies: a callback may register or unregister handlers.
                    const auto ready = readyHandlers ((int) juce::jmax (0.0, wait));

                    // Checked again before each call, as an earlier handler in this list may have
                    // unregistered a later one.
                    for (const auto& h : ready)
                        if (isRegistered (h))
                            h.handler->onFDIsSet (h.fd);

                    const auto due = timers;

                    for (const auto& t : due)
                    {
                        // The clock is read afresh for each timer, so one that came due during an
                        // earlier callback is still served in this pass.
                        if (t.due > now())
                            continue;

                        auto registered = std::find_if (timers.begin(), timers.end(), [&t] (const auto& r)
                                                        { return r.handler == t.handler; });

                        if (registered == timers.end())
                            continue;

                        // Counted from now, not from the old due time, so a late timer fires once
                        // instead of catching up: 30 ms due at 1030 but served at 1100 is next due
                        // at 1130. Set before the callback, which may erase the entry.
                        registered->due = now() + registered->interval;
                        t.handler->onTimer();
                    }
                }
            }

            //==============================================================================
            tresult PLUGIN_API queryInterface (const TUID queryIid, void** object) override
            {
                // FUnknown is a base of both interfaces, so one of them has to stand for it; here
                // it is the frame.
                if (FUnknownPrivate::iidEqual (queryIid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (queryIid, FUnknown::iid))
                {
                    // The caller receives a reference of its own and must release it.
                    addRef();
                    *object = static_cast<IPlugFrame*> (this);
                    return kResultOk;
                }

                // A plug-in reaches the run loop by querying the frame it was given. The cast
                // matters: each interface sits at its own address within the object.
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
                // The count is kept in a local, since the member is gone once the object deletes
                // itself.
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

            // Times are in milliseconds. The pump with own timers works from due, the shared timer
            // from elapsed.
            struct Timer
            {
                Linux::ITimerHandler* handler;
                double interval, due, elapsed = 0.0;
            };

            static double now()
            {
                return juce::Time::getMillisecondCounterHiRes();
            }

            // Both parts must match, because a handler may have dropped one descriptor and kept or
            // added another.
            bool isRegistered (const Handler& h) const
            {
                return std::any_of (handlers.begin(), handlers.end(), [&h] (const auto& r)
                                    { return r.handler == h.handler && r.fd == h.fd; });
            }

            // Waits up to the timeout and returns copies of the entries with something to read. No
            // callback runs in here, so fds and handlers stay in step and share an index.
            std::vector<Handler> readyHandlers (int timeoutMs) const
            {
                std::vector<pollfd> fds;

                for (const auto& h : handlers)
                    fds.push_back ({ h.fd, POLLIN, 0 });

                std::vector<Handler> ready;

                // The wait still has to happen with nothing to poll, or the pump would spin until
                // the next timer.
                if (fds.empty())
                {
                    juce::Thread::sleep (timeoutMs);
                    return ready;
                }

                // A hang-up or an error counts as ready too, so the handler gets to notice it. A
                // poll that fails or times out yields an empty list.
                if (poll (fds.data(), (nfds_t) fds.size(), timeoutMs) > 0)
                    for (size_t i = 0; i < fds.size(); ++i)
                        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                            ready.push_back (handlers[i]);

                return ready;
            }

            Display* display;
            ::Window window;
            std::vector<juce::Rectangle<int>> requests;
            std::vector<Handler> handlers;
            std::vector<Timer> timers;
            bool sharedTimer;
            // Starts at one for the creator, whose reference owned() takes over without adding
            // another.
            std::atomic<uint32> refCount { 1 };

            JUCE_DECLARE_NON_COPYABLE (PlugFrame)
        };
    } // namespace

    //==============================================================================
    struct EditorWindow::Impl
    {
        // Undoes the opening in reverse: the view leaves the window and loses its frame while both
        // still exist, then the window goes, then the display connection. It also runs when open()
        // gives up early, so each step checks that its part was made.
        ~Impl()
        {
            if (view != nullptr)
            {
                // Only a view that was attached may be told it is removed; this also keeps a
                // failed reattach from removing it twice.
                if (attached)
                    view->removed();

                view->setFrame (nullptr);
                view = nullptr;
            }

            frame = nullptr;

            if (display != nullptr)
            {
                if (window != 0)
                    XDestroyWindow (display, window);

                XCloseDisplay (display);
            }
        }

        // The scale interface is optional, so the view is queried for it. A view without it and a
        // view that refuses the factor give the same error.
        Status tellScale (double scale)
        {
            FUnknownPtr<IPlugViewContentScaleSupport> scaling (view);

            if (scaling == nullptr || scaling->setContentScaleFactor ((IPlugViewContentScaleSupport::ScaleFactor) scale) != kResultTrue)
                return Error::editor ("the editor view takes no content scale");

            return Status::ok();
        }

        // Stores the answer in size, which open() and reattach() then use for the window. An empty
        // size is an error, as no X window could be made from it.
        Status askSize()
        {
            if (view->getSize (&size) != kResultOk || size.getWidth() <= 0 || size.getHeight() <= 0)
                return Error::editor ("the editor view reports no size");

            return Status::ok();
        }

        Status attach()
        {
            // The window's id itself travels in the pointer argument; it is not the address of a
            // variable.
            if (view->attached (reinterpret_cast<void*> (window), kPlatformTypeX11EmbedWindowID) != kResultOk)
                return Error::editor ("the editor view could not be attached to a window");

            // Set only on success, so that removed() is called just for a view that took the
            // window.
            attached = true;
            return Status::ok();
        }

        /** The window the plug-in made inside ours: where the X server sends it mouse input. */
        ::Window findViewWindow() const
        {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            ::Window found = 0;

            // The server lists children from bottom to top, so the last is the topmost. Without
            // children the result stays 0, and the senders below then do nothing.
            if (XQueryTree (display, window, &root, &parent, &children, &count) != 0 && count > 0)
                found = children[count - 1];

            if (children != nullptr)
                XFree (children);

            return found;
        }

        /** Sends one button or motion event to the plug-in's window, at a point of ours. */
        void sendMouse (int type, int x, int y, unsigned int state)
        {
            const auto target = findViewWindow();

            if (target == 0)
                return;

            XEvent event {};
            ::Window child = 0;
            int targetX = 0, targetY = 0, rootX = 0, rootY = 0;
            // An event carries its position twice, relative to the receiving window and to the
            // root. If the plug-in's window sits at (10, 5) in ours, the point (50, 40) becomes
            // (40, 35) there.
            XTranslateCoordinates (display, window, target, x, y, &targetX, &targetY, &child);
            XTranslateCoordinates (display, window, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);

            // Motion and button events are members of one union, so just the matching one is
            // filled. A motion names no button; a held one shows only in the state mask.
            if (type == MotionNotify)
            {
                auto& motion = event.xmotion;
                motion.type = MotionNotify;
                motion.display = display;
                motion.window = target;
                motion.root = DefaultRootWindow (display);
                motion.time = eventTime;
                motion.x = targetX;
                motion.y = targetY;
                motion.x_root = rootX;
                motion.y_root = rootY;
                motion.state = state;
                motion.same_screen = True;
            }
            else
            {
                auto& button = event.xbutton;
                button.type = type;
                button.display = display;
                button.window = target;
                button.root = DefaultRootWindow (display);
                button.time = eventTime;
                button.x = targetX;
                button.y = targetY;
                button.x_root = rootX;
                button.y_root = rootY;
                button.state = state;
                button.button = Button1;
                button.same_screen = True;
            }

            // With no event mask the server hands the event to the client that made the window.
            XSendEvent (display, target, False, 0, &event);
            XFlush (display);
        }

        // Goes straight to the plug-in's window, so keyboard focus plays no part.
        void sendKey (int type, unsigned long keysym)
        {
            const auto target = findViewWindow();

            if (target == 0)
                return;

            XEvent event {};
            auto& key = event.xkey;
            key.type = type;
            key.display = display;
            key.window = target;
            key.root = DefaultRootWindow (display);
            key.time = eventTime;
            // The event holds a physical key, not a symbol. The modifier state stays zero, so a
            // capital letter's keysym arrives as its key without Shift.
            key.keycode = XKeysymToKeycode (display, (KeySym) keysym);
            key.same_screen = True;

            XSendEvent (display, target, False, 0, &event);
            XFlush (display);
        }

        Display* display = nullptr;
        ::Window window = 0;
        IPtr<IPlugView> view;
        IPtr<PlugFrame> frame;
        // The size the view last gave in askSize(); resize requests do not change it.
        ViewRect size;
        bool attached = false, resizable = false;
        ::Time eventTime = 1000000;
    };

    EditorWindow::EditorWindow (std::unique_ptr<Impl> i)
        : impl (std::move (i))
    {
    }

    // Defined here because the unique_ptr needs the complete Impl to destroy it.
    EditorWindow::~EditorWindow() = default;

    Expected<std::unique_ptr<EditorWindow>> EditorWindow::open (Vst3Instance& instance, const Options& options)
    {
        auto impl = std::make_unique<Impl>();
        impl->display = XOpenDisplay (nullptr);

        if (impl->display == nullptr)
            return Error::editor ("no X display to show the editor on (run under xvfb-run)");

        installXErrorHandler();

        // createView hands over a reference that is ours already, so owned() adopts it without
        // adding one.
        impl->view = owned (instance.getController()->createView (Vst::ViewType::kEditor));

        if (impl->view == nullptr)
            return Error::editor ("the plug-in offers no editor view");

        if (impl->view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
            return Error::editor ("the editor view cannot be embedded in an X window");

        // Some views may behave differently once asked for a size before the scale is known. The
        // call is made for that order alone, and its answer is dropped.
        if (options.askSizeBeforeScale)
        {
            ViewRect unscaled;
            impl->view->getSize (&unscaled);
        }

        // Zero or less means the view is told no scale at all. It comes before the size is asked,
        // so that the size can reflect it.
        if (options.contentScale > 0.0)
            if (const auto scaled = impl->tellScale (options.contentScale); scaled.failed())
                return scaled.getError();

        if (const auto sized = impl->askSize(); sized.failed())
            return sized.getError();

        impl->resizable = impl->view->canResize() != kResultFalse;

        const auto screen = DefaultScreen (impl->display);
        impl->window = XCreateSimpleWindow (impl->display, RootWindow (impl->display, screen), 0, 0,
                                            (unsigned int) impl->size.getWidth(), (unsigned int) impl->size.getHeight(),
                                            0, BlackPixel (impl->display, screen), BlackPixel (impl->display, screen));
        XMapWindow (impl->display, impl->window);
        // Waits until the server has created and mapped the window, since a plug-in may use its id
        // over a connection of its own.
        XSync (impl->display, False);

        // The view gets its frame before it is attached, because it may need the run loop or ask
        // for a resize while attaching.
        impl->frame = owned (new PlugFrame (impl->display, impl->window, options.sharedTimer));
        impl->view->setFrame (impl->frame);

        if (const auto attached = impl->attach(); attached.failed())
            return attached.getError();

        return std::unique_ptr<EditorWindow> (new EditorWindow (std::move (impl)));
    }

    Expected<std::unique_ptr<EditorWindow>> EditorWindow::open (Vst3Instance& instance)
    {
        return open (instance, Options());
    }

    Status EditorWindow::setContentScale (double scale)
    {
        return impl->tellScale (scale);
    }

    // Takes the same view out of the window and puts it back at another scale, keeping window and
    // frame. If a step fails the view stays detached, and a later call may try again.
    Status EditorWindow::reattach (double scale)
    {
        if (impl->attached)
        {
            impl->view->removed();
            impl->attached = false;
        }

        if (const auto scaled = impl->tellScale (scale); scaled.failed())
            return scaled;

        if (const auto sized = impl->askSize(); sized.failed())
            return sized;

        // Otherwise the last request from before would still override the new size. It happens
        // ahead of attach(), so requests made while attaching count.
        impl->frame->forgetRequests();
        XResizeWindow (impl->display, impl->window, (unsigned int) impl->size.getWidth(), (unsigned int) impl->size.getHeight());
        XSync (impl->display, False);
        return impl->attach();
    }

    void EditorWindow::pump (int milliseconds)
    {
        impl->frame->pump (milliseconds);
    }

    // The latest request wins over the opening size: opened at 600 and asked to be 900, the width
    // is 900.
    int EditorWindow::getWidth() const noexcept
    {
        const auto& requests = impl->frame->getRequests();
        return requests.empty() ? impl->size.getWidth() : requests.back().getWidth();
    }

    int EditorWindow::getHeight() const noexcept
    {
        const auto& requests = impl->frame->getRequests();
        return requests.empty() ? impl->size.getHeight() : requests.back().getHeight();
    }

    juce::Rectangle<int> EditorWindow::getOpeningSize() const noexcept
    {
        return { impl->size.left, impl->size.top, impl->size.getWidth(), impl->size.getHeight() };
    }

    // Asks the view at this moment and leaves the stored size alone; a view that fails to answer
    // gives an empty rectangle.
    juce::Rectangle<int> EditorWindow::askViewSize() const
    {
        ViewRect rect;

        if (impl->view->getSize (&rect) != kResultOk)
            return {};

        return { rect.left, rect.top, rect.getWidth(), rect.getHeight() };
    }

    std::vector<juce::Rectangle<int>> EditorWindow::getResizeRequests() const
    {
        return impl->frame->getRequests();
    }

    // Copies the window's pixels at the currently reported size. If the server delivers no image,
    // the result is a null juce::Image, so callers should test isValid().
    juce::Image EditorWindow::capture() const
    {
        const auto width = getWidth(), height = getHeight();
        XSync (impl->display, False);
        juce::Image image;

        if (auto* x = XGetImage (impl->display, impl->window, 0, 0, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap))
        {
            // Not cleared first, as the loop writes each pixel.
            image = juce::Image (juce::Image::RGB, width, height, false);
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

            // Takes the low 24 bits as red, green and blue and sets the alpha to full: 0x00e8b24c
            // becomes 0xffe8b24c. This relies on a display with that pixel layout.
            for (int py = 0; py < height; ++py)
                for (int px = 0; px < width; ++px)
                    pixels.setPixelColour (px, py, juce::Colour ((juce::uint32) (XGetPixel (x, px, py) & 0xffffff) | 0xff000000u));

            XDestroyImage (x);
        }

        return image;
    }

    // The times are made up and nothing waits: from 1000000 the press is stamped 1001000 and the
    // release 1001050. The full second before each press keeps separate clicks well apart.
    void EditorWindow::click (int x, int y)
    {
        impl->eventTime += 1000;
        impl->sendMouse (ButtonPress, x, y, 0);
        impl->eventTime += 50;
        // The state mask describes the buttons just before the event, so the release has button 1
        // held and the press has none.
        impl->sendMouse (ButtonRelease, x, y, Button1Mask);
    }

    void EditorWindow::drag (int x, int y, int dx, int dy, int steps)
    {
        impl->eventTime += 1000;
        impl->sendMouse (ButtonPress, x, y, 0);

        for (int step = 1; step <= steps; ++step)
        {
            impl->eventTime += 20;
            // Multiplying before dividing makes the last step land exactly on the target: a dx of
            // 10 in 4 steps gives 2, 5, 7, 10. With no steps the loop is skipped, so there is no
            // division by zero.
            impl->sendMouse (MotionNotify, x + dx * step / steps, y + dy * step / steps, Button1Mask);
        }

        impl->eventTime += 20;
        impl->sendMouse (ButtonRelease, x + dx, y + dy, Button1Mask);
    }

    void EditorWindow::key (unsigned long keysym)
    {
        impl->eventTime += 100;
        impl->sendKey (KeyPress, keysym);
        impl->eventTime += 30;
        impl->sendKey (KeyRelease, keysym);
    }

    // The view's answer from when it was opened; it is not asked again.
    bool EditorWindow::canResize() const noexcept
    {
        return impl->resizable;
    }
} // namespace vyx::host
