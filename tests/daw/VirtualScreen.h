#pragma once

#include "DawHarness.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>

struct _XDisplay;

/*  A virtual X screen for a GUI under test: an Xvfb server of its own on the first free display,
    the windows on it found by their titles, their pixels read from the server, and a user's mouse
    and keyboard given through xdotool (the XTEST extension: the events reach the window under
    the pointer, or the one with the keyboard focus, as real input does).
*/
namespace dawtest
{
    /** An X window: its ID, title and place on the screen. */
    struct ScreenWindow
    {
        unsigned long id = 0;
        juce::String title;
        juce::Rectangle<int> bounds;
    };

    class VirtualScreen
    {
    public:
        /** Starts the server with a screen of WIDTH x HEIGHT at 24 bits, its output in LOG. */
        VirtualScreen (int width, int height, const juce::File& log);
        ~VirtualScreen();

        /** False when the server did not start or cannot be reached (see problem()). */
        bool isOpen() const noexcept
        {
            return display != nullptr;
        }

        juce::String problem() const
        {
            return failure;
        }

        /** The DISPLAY value of the screen, such as ":1". */
        juce::String displayName() const
        {
            return ":" + juce::String (number);
        }

        /** The mapped top-level windows whose titles contain TEXT. */
        std::vector<ScreenWindow> topLevels (const juce::String& text) const;

        /** The mapped windows inside WINDOW, at any depth, that are exactly WIDTH x HEIGHT. */
        std::vector<ScreenWindow> descendantsOfSize (const ScreenWindow& window, int width, int height) const;

        /** The screen's pixels in AREA, as they are shown. */
        juce::Image capture (juce::Rectangle<int> area) const;

        /** All of the screen's pixels. */
        juce::Image captureAll() const
        {
            return capture (size);
        }

        /** Gives WINDOW the keyboard focus: with no window manager, nothing else does. */
        void focus (const ScreenWindow& window) const;

        /** Runs xdotool with ARGUMENTS on this screen; returns how it ended. */
        Run xdotool (const juce::StringArray& arguments) const;

        /** A user's input through xdotool with ARGUMENTS, failing the test if xdotool fails. */
        void input (const juce::StringArray& arguments) const;

    private:
        std::unique_ptr<Process> server;
        _XDisplay* display = nullptr;
        int number = -1;
        juce::Rectangle<int> size;
        juce::String failure;
        juce::File logFolder;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualScreen)
    };

    /** Asks CONDITION every 100 ms until it holds, for at most MILLISECONDS; whether it held. */
    bool waitUntil (const std::function<bool()>& condition, int milliseconds);

    /** Writes IMAGE as a PNG file, replacing what FILE held: the tests keep their pictures so. */
    void savePicture (const juce::Image& image, const juce::File& file);
} // namespace dawtest
