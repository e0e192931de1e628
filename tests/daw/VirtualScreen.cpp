#include "VirtualScreen.h"

#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace dawtest
{
    namespace
    {
        // Windows come and go while they are looked at (Ardour's menus, tooltips): a request on
        // one that has just gone fails with BadWindow, which Xlib's default handler would end the
        // test for. Such windows are simply left out.
        int ignoreXError (Display*, XErrorEvent*)
        {
            // Xlib ignores this value. The request that failed reports it through its own zero
            // status, which the helpers below check.
            return 0;
        }

        /** The window's place on the screen, if it is mapped and viewable. */
        std::optional<juce::Rectangle<int>> viewableBounds (Display* display, ::Window window)
        {
            XWindowAttributes attributes {};

            // IsViewable also requires the window's ancestors to be mapped; a mapped window inside
            // a hidden one does not count.
            if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
                return {};

            // The attributes give a position relative to the parent, so the window's own origin is
            // translated to the root window. Without borders, a window at (10, 20) in a top-level
            // window at (100, 50) comes out at (110, 70).
            int x = 0, y = 0;
            ::Window child = 0;

            if (! XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child))
                return {};

            return juce::Rectangle<int> (x, y, attributes.width, attributes.height);
        }

        /** A text property of the window, whatever its type: UTF8_STRING read as UTF-8, any other
            (STRING, COMPOUND_TEXT) as Latin-1, which keeps the ASCII in it. */
        juce::String textProperty (Display* display, ::Window window, const char* name)
        {
            const auto utf8 = XInternAtom (display, "UTF8_STRING", False);
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;

            if (XGetWindowProperty (display, window, XInternAtom (display, name, False), 0, 1024, False, AnyPropertyType, &type, &format, &count,
                                    &after, &data) != Success ||
                data == nullptr)
                return {};

            juce::String text;

            if (format == 8 && type == utf8)
                text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) count);
            else if (format == 8)
                for (unsigned long i = 0; i < count; ++i)
                    text += juce::String::charToString ((juce::juce_wchar) data[i]);

            XFree (data);
            return text;
        }

        /** The window's title: its _NET_WM_NAME, as toolkits set it, or else its WM_NAME. Neither
            is always of type STRING, which XFetchName alone reads: Qt's WM_NAME is COMPOUND_TEXT
            when the title has a character beyond Latin-1 (Qtractor's has an em dash), and JUCE's
            is UTF8_STRING, with no _NET_WM_NAME. */
        juce::String titleOf (Display* display, ::Window window)
        {
            const auto title = textProperty (display, window, "_NET_WM_NAME");
            return title.isNotEmpty() ? title : textProperty (display, window, "WM_NAME");
        }

        std::vector<::Window> childrenOf (Display* display, ::Window window)
        {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;

            if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
                return {};

            // Copied because the array belongs to Xlib and is freed below. A window with no
            // children gives a null pointer and a count of 0, hence an empty vector. The order is
            // the stacking order, bottom window first.
            std::vector<::Window> result (children, children + count);

            if (children != nullptr)
                XFree (children);

            return result;
        }

        /** The value of the colour channel MASK selects in PIXEL, as 0 to 255. */
        juce::uint8 channel (unsigned long pixel, unsigned long mask)
        {
            // An empty mask has no set bit, so the loop below would not find one to stop at.
            if (mask == 0)
                return 0;

            int shift = 0;

            while (((mask >> shift) & 1) == 0)
                ++shift;

            const auto maximum = mask >> shift;
            // Scales the channel's own range to 0 to 255. With mask 0xf800 the shift is 11 and the
            // maximum 31, so a channel value of 31 gives 255 and 16 gives 131.
            return (juce::uint8) (((pixel & mask) >> shift) * 255 / maximum);
        }
    } // namespace

    //==============================================================================
    VirtualScreen::VirtualScreen (int width, int height, const juce::File& log)
        : size (width, height), logFolder (log.getParentDirectory())
    {
        // A display from 100 on, where no program looks by default (the framework takes :0 when
        // DISPLAY is unset, and xvfb-run -a counts down from 99): another test's program must
        // never land on this screen, which goes away when this test ends. Xvfb writes the number
        // to descriptor 3 once it takes connections; it fails when another server has it.
        std::string text;

        for (int candidate = 100; candidate < 200 && text.find ('\n') == std::string::npos; ++candidate)
        {
            if (juce::File ("/tmp/.X" + juce::String (candidate) + "-lock").exists())
                continue;

            int pipeEnds[2] = { -1, -1 };

            if (pipe2 (pipeEnds, O_CLOEXEC) != 0)
            {
                failure = "cannot make a pipe";
                return;
            }

            server = std::make_unique<Process> (juce::StringArray { VYX_XVFB, ":" + juce::String (candidate), "-displayfd", "3", "-screen", "0",
                                                                    juce::String (width) + "x" + juce::String (height) + "x24", "-nolisten", "tcp" },
                                                currentEnvironment(), log, pipeEnds[1]);
            close (pipeEnds[1]);

            if (server->started())
            {
                pollfd readable { pipeEnds[0], POLLIN, 0 };
                const auto deadline = juce::Time::getMillisecondCounter() + 30000;

                while (text.find ('\n') == std::string::npos && juce::Time::getMillisecondCounter() < deadline)
                {
                    if (poll (&readable, 1, 100) <= 0)
                        continue;

                    char buffer[32] = {};
                    const auto count = read (pipeEnds[0], buffer, sizeof (buffer));

                    if (count <= 0)
                        break;

                    text.append (buffer, (size_t) count);
                }
            }

            close (pipeEnds[0]);
        }

        if (text.find ('\n') == std::string::npos)
        {
            failure = "Xvfb did not start: " + (server != nullptr ? server->result().describe() : juce::String()) + "\n" + log.loadFileAsString();
            return;
        }

        number = std::stoi (text);
        XSetErrorHandler (ignoreXError);
        display = XOpenDisplay (displayName().toRawUTF8());

        if (display == nullptr)
            failure = "cannot open the display " + displayName();
    }

    VirtualScreen::~VirtualScreen()
    {
        // The connection is closed before the server is killed: Xlib treats a lost server as a
        // fatal error and ends the process.
        if (display != nullptr)
            XCloseDisplay (display);

        if (server != nullptr)
            server->kill();
    }

    std::vector<ScreenWindow> VirtualScreen::topLevels (const juce::String& text) const
    {
        std::vector<ScreenWindow> result;

        for (auto window : childrenOf (display, DefaultRootWindow (display)))
        {
            const auto title = titleOf (display, window);

            if (! title.contains (text))
                continue;

            if (const auto bounds = viewableBounds (display, window))
                result.push_back ({ window, title, *bounds });
        }

        return result;
    }

    std::vector<ScreenWindow> VirtualScreen::descendantsOfSize (const ScreenWindow& window, int width, int height) const
    {
        std::vector<ScreenWindow> result;

        // A std::function, because the lambda has to call itself by name.
        std::function<void (::Window)> visit = [&] (::Window parent)
        {
            for (auto child : childrenOf (display, parent))
            {
                if (const auto bounds = viewableBounds (display, child))
                {
                    if (bounds->getWidth() == width && bounds->getHeight() == height)
                        result.push_back ({ child, titleOf (display, child), *bounds });

                    // Searches below matching windows as well. Windows that are not viewable can
                    // be skipped with all they contain, since nothing inside them is viewable
                    // either.
                    visit (child);
                }
            }
        };

        visit ((::Window) window.id);
        return result;
    }

    juce::Image VirtualScreen::capture (juce::Rectangle<int> area) const
    {
        // Reading from the root window includes the windows shown on it. The area has to lie
        // wholly on the screen, otherwise the request fails and a null image is returned.
        auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), (unsigned int) area.getWidth(),
                                 (unsigned int) area.getHeight(), AllPlanes, ZPixmap);

        if (image == nullptr)
            return {};

        juce::Image result (juce::Image::RGB, area.getWidth(), area.getHeight(), false);

        {
            const juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < area.getHeight(); ++y)
            {
                for (int x = 0; x < area.getWidth(); ++x)
                {
                    const auto pixel = XGetPixel (image, x, y);
                    pixels.setPixelColour (x, y, juce::Colour (channel (pixel, image->red_mask), channel (pixel, image->green_mask), channel (pixel, image->blue_mask)));
                }
            }
        }

        XDestroyImage (image);
        return result;
    }

    void VirtualScreen::focus (const ScreenWindow& window) const
    {
        XSetInputFocus (display, (::Window) window.id, RevertToPointerRoot, CurrentTime);
        // Xlib only queues the focus request. XSync waits until the server has handled it, so that
        // keys sent next by xdotool, over another connection, find the focus already set.
        XSync (display, False);
    }

    void VirtualScreen::input (const juce::StringArray& arguments) const
    {
        const auto run = xdotool (arguments);
        EXPECT_TRUE (run.succeeded()) << "xdotool " << arguments.joinIntoString (" ") << ": " << run.describe() << "\n"
                                      << run.output;
    }

    Run VirtualScreen::xdotool (const juce::StringArray& arguments) const
    {
        juce::StringArray command { VYX_XDOTOOL };
        command.addArray (arguments);

        auto environment = currentEnvironment();
        environment["DISPLAY"] = displayName().toStdString();
        // A fresh name for each call, so the logs kept from earlier failures are not overwritten.
        const auto log = logFolder.getNonexistentChildFile ("xdotool", ".log");
        Run run;

        {
            Process process (command, environment, log);

            if (process.started() && ! process.waitForExit (20000))
                process.kill();

            run = process.result();
        }

        // Kept only when something went wrong.
        if (run.succeeded())
            log.deleteFile();

        return run;
    }

    //==============================================================================
    bool waitUntil (const std::function<bool()>& condition, int milliseconds)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        // The condition is asked before the clock, so it is tried at least once even with a limit
        // of 0, and again after the last sleep. The wait can therefore overrun the limit by about
        // one sleep plus the time the condition takes.
        for (;;)
        {
            if (condition())
                return true;

            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
    }

    void savePicture (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (image, stream);
    }
} // namespace dawtest
