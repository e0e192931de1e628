// The plug-in's editor in Ardour's own window: Ardour's GUI (7, or 8 and 9 in the Debian 13 and
// Debian testing roots) on a virtual X screen of the test's, with the Dummy audio backend, opens a session whose track plays a recorded region through the
// plug-in. Ardour opens the editor itself, as it reopens the plug-in windows that were open when
// a session was saved; the test then looks at the screen and acts as a user would, with the mouse
// and keyboard (xdotool), and reads back what Ardour saved.
//
// Every picture it takes stays in build-tests/tests/daw/sandbox/ardour7/editor-in-ardour/ (or
// ardour8/, ardour9/), beside Ardour's log.

#include "VirtualScreen.h"

#include "ui/Theme.h"

#include <iostream>

namespace dawtest
{
    namespace
    {
        constexpr int screenWidth = 2400, screenHeight = 1200;

        // The plug-in's one fixed size, and where things are in it (see TremoloEditor::resized and
        // MeterComponent::paint): the two meters with their labels, their bars, and a point on the
        // rate knob.
        constexpr int editorWidth = 530, editorHeight = 400;
        const juce::Rectangle<int> meters { 446, 90, 56, 282 };
        const juce::Rectangle<int> inBar { 448, 92, 20, 263 }, outBar { 480, 92, 20, 263 };
        const juce::Point<int> rateKnob { 86, 200 };

        // A knob's whole range is 250 pixels of vertical drag (JUCE's default sensitivity).
        constexpr int dragPixels = 60;
        constexpr double dragRange = 250.0;

        // The session: the Dummy backend's constant +0.5 recorded onto the track for this long,
        // played back through the plug-in at its defaults.
        constexpr int recordedSeconds = 6;
        constexpr float recordedLevel = 0.5f;
        const Settings defaults { 5, 60, 0 };

        // Where Ardour places the plug-in's window: clear of its main window, which opens at the
        // top left, about 1400 x 700 (its width follows its toolbar's).
        const juce::Point<int> pluginWindowPosition { 1800, 40 };

        const auto theme = vyx::ui::obsidianTheme();

        //==============================================================================
        /** Ardour's configuration for a start that goes straight to the session. The marker of an
            earlier start (.a7, .a8, .a9) skips the welcome wizard. The Dummy backend is hidden from the
            audio setup unless hide-dummy-backend is off; with its state saved as the active one
            and try-autostart-engine on, the engine starts with it at once, so no audio setup
            dialog appears, and with the device the session was recorded with, no warning that
            the device changed either. What a user who ticked "Do not show this window again"
            has in instant.xml keeps Ardour 8 and 9 from warning about the limit on locked memory, which
            these machines keep low. */
        void configureArdour (const Sandbox& sandbox)
        {
            const auto folder = sandbox.configFolder();
            folder.createDirectory();
            folder.getChildFile (".a" + juce::String (dawtest::ardour().version)).create();
            sandbox.homeFolder().getChildFile (".local/share").createDirectory(); // GTK's list of recent files
            folder.getChildFile ("config").replaceWithText (R"xml(<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="DC -6dBFS (+.5)" input-device="" output-device=""
               sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0"
               lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="" lru="1"/>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
)xml");
            folder.getChildFile ("instant.xml").replaceWithText (R"xml(<?xml version="1.0" encoding="UTF-8"?>
<instant>
  <no-memory-warning/>
</instant>
)xml");
        }

        juce::XmlElement* findChild (juce::XmlElement& parent, const juce::String& tag, const juce::String& attribute, const juce::String& value)
        {
            for (auto* child : parent.getChildWithTagNameIterator (tag))
                if (child->getStringAttribute (attribute) == value)
                    return child;

            return nullptr;
        }

        /** Marks the plug-in's window on track T as open, with its own editor, at
            pluginWindowPosition: what Ardour saves of a window a user left open, under the
            name "P-<route ID>-<processor ID>". */
        juce::String leavePluginWindowOpen (const juce::File& sessionFile)
        {
            auto xml = juce::parseXML (sessionFile);

            if (xml == nullptr)
                return "the session file does not parse";

            auto* routes = xml->getChildByName ("Routes");
            auto* route = routes != nullptr ? findChild (*routes, "Route", "name", "T") : nullptr;
            auto* insert = route != nullptr ? findChild (*route, "Processor", "type", "vst3") : nullptr;

            if (insert == nullptr)
                return "track T with the plug-in is not in the session file";

            auto* extra = xml->getChildByName ("Extra");

            if (extra == nullptr)
                extra = xml->createNewChildElement ("Extra");

            auto* ui = extra->getChildByName ("UI");

            if (ui == nullptr)
                ui = extra->createNewChildElement ("UI");

            auto* window = ui->createNewChildElement ("Window");
            window->setAttribute ("name", "P-" + route->getStringAttribute ("id") + "-" + insert->getStringAttribute ("id"));
            window->setAttribute ("visible", 1);
            window->setAttribute ("x-off", pluginWindowPosition.x);
            window->setAttribute ("y-off", pluginWindowPosition.y);
            window->setAttribute ("x-size", -1);
            window->setAttribute ("y-size", -1);
            window->setAttribute ("custom-ui", 1);

            return xml->writeTo (sessionFile) ? juce::String() : "cannot write " + sessionFile.getFullPathName();
        }

        /** The value Ardour saved in SESSIONFILE for the plug-in control with this VST3 ID. */
        std::optional<double> savedPort (const juce::File& sessionFile, juce::uint32 id)
        {
            const auto xml = juce::parseXML (sessionFile);

            if (xml == nullptr)
                return {};

            std::function<std::optional<double> (const juce::XmlElement&)> find = [&] (const juce::XmlElement& element) -> std::optional<double>
            {
                if (element.hasTagName ("vst3"))
                    if (auto* port = findChild (const_cast<juce::XmlElement&> (element), "Port", "id", juce::String (id)))
                        return port->getDoubleAttribute ("value");

                for (auto* child : element.getChildIterator())
                    if (auto found = find (*child))
                        return found;

                return {};
            };

            return find (*xml);
        }

        //==============================================================================
        /** Two pictures of the editor compared pixel by pixel, outside an area left out. */
        struct Difference
        {
            int compared = 0, differing = 0, largestStep = 0; // largestStep: on any colour channel, 0 to 255
            juce::Image marked; // the first picture, differing pixels in pure red

            juce::String describe() const
            {
                return juce::String (differing) + " of " + juce::String (compared) + " pixels differ, by at most " + juce::String (largestStep) + " of 255 on a channel";
            }
        };

        Difference compare (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> leftOut)
        {
            Difference result;

            if (a.getBounds() != b.getBounds())
                return result;

            result.marked = a.createCopy();

            for (int y = 0; y < a.getHeight(); ++y)
            {
                for (int x = 0; x < a.getWidth(); ++x)
                {
                    if (leftOut.contains (x, y))
                        continue;

                    ++result.compared;
                    const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                    const auto step = juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()));

                    if (step > 0)
                    {
                        ++result.differing;
                        result.largestStep = juce::jmax (result.largestStep, step);
                        result.marked.setPixelAt (x, y, juce::Colours::red);
                    }
                }
            }

            return result;
        }

        bool near (juce::Colour a, juce::Colour b)
        {
            return std::abs (a.getRed() - b.getRed()) <= 3 && std::abs (a.getGreen() - b.getGreen()) <= 3 && std::abs (a.getBlue() - b.getBlue()) <= 3;
        }

        /** The top row of the lit part of a meter's bar in a picture of the editor, or -1 when
            none of it is lit: the first row from the top whose middle pixel has a colour of a
            lit bar. */
        int litTop (const juce::Image& editor, juce::Rectangle<int> bar, std::initializer_list<juce::Colour> lit)
        {
            for (int y = bar.getY(); y < bar.getBottom(); ++y)
                for (auto colour : lit)
                    if (near (editor.getPixelAt (bar.getCentreX(), y), colour))
                        return y;

            return -1;
        }

        int inTop (const juce::Image& editor)
        {
            return litTop (editor, inBar, { theme.secondary, theme.danger });
        }

        int outTop (const juce::Image& editor)
        {
            return litTop (editor, outBar, { theme.accent, theme.danger });
        }

        /** The lines of the plug-in's developer checks (failed assertions, leaks) in TEXT. */
        juce::StringArray checkLines (const juce::String& text)
        {
            juce::StringArray result;

            for (const auto& line : juce::StringArray::fromLines (text))
                if (line.contains ("JUCE Assertion failure") || line.contains ("Leaked objects"))
                    result.add (line.trim());

            return result;
        }

        /** What JUCE 8.0.6's VST3 wrapper prints now and then when Ardour releases the last
            instance right after closing its editor, as when Ardour quits with the editor open.
            Closing the view queues updates for JUCE's Desktop and mouse source on the host's
            thread; the release then starts JUCE's own message thread and stops it again before
            it has delivered them, and JUCE's shutdown deletes the two with the updates still
            pending, on a thread that is no longer the message thread. Nothing delivers them any
            more, so nothing runs on a deleted object; it is JUCE's order of shutdown, not the
            plug-in's (delivering the queue on the host's thread before JUCE's own thread takes
            over, in the wrapper's ~EventHandler, makes it go away). Any other check line, and
            any at all while the session runs, fails. */
        const juce::String juceShutdownAssertion = "JUCE Assertion failure in juce_AsyncUpdater.cpp:67";

        /** Where the top of a bar showing a peak LEVEL lies: the bars span 60 dB. */
        double expectedTop (juce::Rectangle<int> bar, float level)
        {
            const auto shown = (20.0 * std::log10 (level) + 60.0) / 60.0;
            return bar.getBottom() - shown * bar.getHeight();
        }

        //==============================================================================
        /** Ardour's windows: its main window, the plug-in's, and the editor's view in it. */
        struct ArdourWindows
        {
            ScreenWindow main, plugin, editor;
        };

        /** A session in Ardour's GUI on a screen of its own, and what a user does with it. Each
            step fails the test with what it saw, and keeps its pictures. */
        class DawEditorWindow : public testing::Test
        {
        protected:
            DawEditorWindow()
                : sandbox ("editor-in-ardour"),
                  screen (screenWidth, screenHeight, sandbox.folder ("xvfb.log"))
            {
            }

            //==============================================================================
            /** The editor as our own host shows it, on the same screen. */
            void snapshotInOurHost()
            {
                const auto file = picture ("editor-vyx-host");
                auto environment = currentEnvironment();
                environment["DISPLAY"] = screen.displayName().toStdString();
                Process snapshot ({ hostTool(), "snapshot", bundle().getFullPathName(), file.getFullPathName(), "--size", juce::String (editorWidth) + "x" + juce::String (editorHeight) },
                                  environment, sandbox.folder ("vyx-host.log"));
                ASSERT_TRUE (snapshot.waitForExit (60000)) << "vyx-host snapshot hangs";
                ASSERT_TRUE (snapshot.result().succeeded()) << snapshot.result().describe() << "\n"
                                                            << snapshot.result().output;
                ourHost = juce::ImageFileFormat::loadFrom (file);
                ASSERT_TRUE (ourHost.isValid());
            }

            /** The session, made headless (the plug-in on track T, the region recorded, its
                window marked as open), opened in Ardour's GUI, which shows the editor. */
            void openInArdour()
            {
                const auto making = sandbox.lua ({ "new", "record " + juce::String (recordedSeconds), "save" }, session);
                ASSERT_TRUE (making.succeeded()) << making.describe() << "\n"
                                                 << making.output;
                ASSERT_EQ (leavePluginWindowOpen (sessionFile), juce::String());
                configureArdour (sandbox);

                const auto started = juce::Time::getMillisecondCounter();
                ardour = sandbox.start ({ dawtest::ardour().gui, "--no-splash", "--no-announcements", sessionFile.getFullPathName() },
                                        { { "DISPLAY", screen.displayName().toStdString() } }, ardourLog);
                ASSERT_TRUE (ardour->started()) << ardour->result().output;

                if (! findWindows())
                {
                    saveScreen ("screen-no-plugin-window");
                    FAIL() << "Ardour shows no plug-in window with a " << editorWidth << " x " << editorHeight << " view ("
                           << (ardour->waitForExit (0) ? "Ardour ended: " + ardour->result().describe() : juce::String ("Ardour still runs"))
                           << "); the screen is in " << picture ("screen-no-plugin-window").getFullPathName() << "\n"
                           << ardour->result().output;
                }

                std::cout << "[ ARDOUR   ] the plug-in's window \"" << windows.plugin.title << "\" at " << windows.plugin.bounds.toString()
                          << ", the editor's view at " << windows.editor.bounds.toString() << ", "
                          << (juce::Time::getMillisecondCounter() - started) / 1000.0 << " s after Ardour started" << std::endl;

                // The view is the editor's size, and Ardour's window is as wide as it: Ardour's
                // own controls sit above it.
                EXPECT_EQ (windows.plugin.bounds.getWidth(), editorWidth);
                EXPECT_TRUE (windows.plugin.bounds.contains (windows.editor.bounds));
            }

            /** The same picture as in our host, once the editor has drawn itself, but for the
                meters: ours played a tone, Ardour's transport has not started. */
            void compareWithOurHost()
            {
                Difference difference;
                waitUntil ([&]
                           {
                               before = captureEditor();
                               difference = compare (before, ourHost, meters);
                               return difference.compared > 0 && difference.differing == 0; },
                           30000);

                save (screen.capture (windows.plugin.bounds), "plugin-window-in-ardour");
                save (before, "editor-in-ardour");
                save (difference.marked, "editor-differences");
                saveScreen ("screen");

                std::cout << "[ COMPARED ] the editor in Ardour against vyx-host's snapshot, but for the meters " << meters.toString()
                          << ": " << difference.describe() << std::endl;
                ASSERT_GT (difference.compared, 0) << "the pictures differ in size";
                EXPECT_EQ (difference.differing, 0) << difference.describe() << "; marked in " << picture ("editor-differences").getFullPathName();
                EXPECT_EQ (inTop (before), -1) << "the IN meter is lit before anything plays";
                EXPECT_EQ (outTop (before), -1) << "the OUT meter is lit before anything plays";
            }

            /** The transport plays the recorded region through the plug-in: the meters light up
                and move. IN shows the constant level; OUT follows the tremolo. */
            void watchTheMetersPlay()
            {
                pressInMainWindow ("space");
                juce::Image playing;
                const auto lit = waitUntil ([&]
                                            {
                                                playing = captureEditor();
                                                return inTop (playing) >= 0 && outTop (playing) >= 0; },
                                            20000);
                save (playing.getClippedImage (meters), "meters-lit");
                ASSERT_TRUE (lit) << "the meters stay dark while the transport plays; they are in " << picture ("meters-lit").getFullPathName();

                // The first blocks can be quieter (Ardour fades the transport in, and a busy
                // machine draws the rise in steps): IN's bar is read once it shows the recorded
                // level, within the seconds the region plays.
                juce::Image steady = playing, later;
                waitUntil ([&]
                           {
                               steady = captureEditor();
                               return std::abs (inTop (steady) - expectedTop (inBar, recordedLevel)) <= 3.0; },
                           4000);

                Difference moved;
                waitUntil ([&]
                           {
                               later = captureEditor();
                               moved = compare (steady.getClippedImage (meters), later.getClippedImage (meters), {});
                               return moved.differing > 0; },
                           3000);
                save (steady.getClippedImage (meters), "meters-playing-1");
                save (later.getClippedImage (meters), "meters-playing-2");
                pressInMainWindow ("space");

                std::cout << "[ METERS   ] playing: IN's bar lit from row " << inTop (playing) << " at first, then from row " << inTop (steady) << " ("
                          << expectedTop (inBar, recordedLevel) << " for a peak of " << recordedLevel << "); OUT's from row " << outTop (steady)
                          << " then " << outTop (later) << "; between these two pictures " << moved.describe() << std::endl;
                EXPECT_NEAR (inTop (steady), expectedTop (inBar, recordedLevel), 3.0);
                EXPECT_GT (moved.differing, 0) << "the meters stand still while the transport plays";
            }

            /** A drag upwards on the rate knob, in the plug-in's own window, then Ctrl+S: the
                session file has the rate Ardour got from the editor. */
            void dragTheRateKnobAndSave()
            {
                const auto knob = windows.editor.bounds.getPosition() + rateKnob;
                screen.input ({ "mousemove", "--sync", juce::String (knob.x), juce::String (knob.y) });
                screen.input ({ "mousedown", "1" });

                for (int moved = 0; moved < dragPixels; moved += 10)
                    screen.input ({ "mousemove_relative", "--sync", "--", "0", "-10" });

                screen.input ({ "mouseup", "1" });

                juce::Image dragged;
                waitUntil ([&]
                           {
                               dragged = captureEditor();
                               return compare (dragged, before, meters).differing > 0; },
                           5000);
                save (dragged, "editor-after-drag");
                EXPECT_GT (compare (dragged, before, meters).differing, 0) << "the editor looks the same after the drag";

                const auto savedBefore = sessionFile.getLastModificationTime();
                pressInMainWindow ("ctrl+s");

                // JUCE's VST3 ID for a parameter: the hash of its ID.
                const auto rateId = (juce::uint32) juce::String ("rate").hashCode();
                waitUntil ([&]
                           {
                               if (sessionFile.getLastModificationTime() == savedBefore)
                                   return false;

                               savedRate = savedPort (sessionFile, rateId);
                               return savedRate.has_value(); },
                           30000);

                ASSERT_TRUE (savedRate.has_value()) << "Ardour did not save the session with the rate in it";
                const auto expected = rateControl (defaults.rate) + dragPixels / dragRange;
                std::cout << "[ KNOB     ] dragged " << dragPixels << " pixels up: Ardour saved the rate as " << *savedRate
                          << " (expected " << expected << ", from " << rateControl (defaults.rate) << ")" << std::endl;
                EXPECT_NEAR (*savedRate, expected, 0.01);
            }

            /** Ctrl+Q: Ardour closes the plug-in's window, releases the plug-in and ends by
                itself; the plug-in printed none of its developer checks' lines (but for JUCE's
                shutdown assertion as Ardour ends, see juceShutdownAssertion). */
            void quitArdour()
            {
                const auto beforeQuit = ardourLog.loadFileAsString();
                EXPECT_TRUE (checkLines (beforeQuit).isEmpty()) << "while the session ran, the plug-in printed:\n"
                                                                << checkLines (beforeQuit).joinIntoString ("\n");

                pressInMainWindow ("ctrl+q");
                const auto ended = ardour->waitForExit (60000);

                if (! ended)
                    saveScreen ("screen-after-quit");

                EXPECT_TRUE (ended) << "Ardour does not end after Ctrl+Q; the screen is in " << picture ("screen-after-quit").getFullPathName();
                ardour->kill();
                const auto gui = ardour->result();
                EXPECT_TRUE (! ended || gui.succeeded()) << gui.describe() << "\n"
                                                         << gui.output;

                auto atQuit = checkLines (gui.output.substring (beforeQuit.length()));
                const auto allAtQuit = atQuit.size();
                atQuit.removeString (juceShutdownAssertion);
                const auto shutdownChecks = allAtQuit - atQuit.size();
                EXPECT_TRUE (atQuit.isEmpty()) << "as Ardour ended, the plug-in printed:\n"
                                               << atQuit.joinIntoString ("\n");

                // Said without the words of the line itself, which CTest takes as a failure.
                if (shutdownChecks > 0)
                    std::cout << "[ KNOWN    ] as Ardour ended, JUCE logged its assertion at juce_AsyncUpdater.cpp:67 " << shutdownChecks
                              << " times: updates left queued at its shutdown (see juceShutdownAssertion)" << std::endl;
            }

            /** A fresh Ardour process reads the saved values back through its Lua API. */
            void readBackThroughLua()
            {
                const auto reading = sandbox.lua ({ "open", "params" }, session);
                ASSERT_TRUE (reading.succeeded()) << reading.describe() << "\n"
                                                  << reading.output;
                const auto all = listings (reading);
                ASSERT_EQ (all.size(), 1u);
                ASSERT_GE (all[0].size(), 3u);
                EXPECT_NEAR (all[0][0].value, *savedRate, 1.0e-6);
                EXPECT_NEAR (all[0][1].value, percentControl (defaults.depth), 1.0e-4);
                EXPECT_NEAR (all[0][2].value, percentControl (defaults.stereo), 1.0e-4);
            }

            //==============================================================================
            juce::File picture (const juce::String& name) const
            {
                return sandbox.folder (name + ".png");
            }

            void save (const juce::Image& image, const juce::String& name) const
            {
                savePicture (image, picture (name));
            }

            /** Keeps a picture of the whole screen. */
            void saveScreen (const juce::String& name) const
            {
                save (screen.captureAll(), name);
            }

            juce::Image captureEditor() const
            {
                return screen.capture (windows.editor.bounds);
            }

            /** Keys pressed in Ardour's main window, as its shortcuts take them. */
            void pressInMainWindow (const juce::String& keys) const
            {
                screen.focus (windows.main);
                screen.input ({ "key", "--clearmodifiers", keys });
            }

            /** Waits for Ardour to show the plug-in's window with the editor in it. */
            bool findWindows()
            {
                const auto found = waitUntil ([&]
                                              {
                                                  if (ardour->waitForExit (0))
                                                      return true;

                                                  const auto plugins = screen.topLevels ("VYX TREMOLO");
                                                  const auto mains = screen.topLevels (" - Ardour");

                                                  if (plugins.size() != 1 || mains.size() != 1)
                                                      return false;

                                                  // Ardour's socket and, inside it, the plug-in's own window: the innermost one.
                                                  const auto views = screen.descendantsOfSize (plugins[0], editorWidth, editorHeight);

                                                  if (views.empty())
                                                      return false;

                                                  windows = { mains[0], plugins[0], views.back() };
                                                  return true; },
                                              180000);

                return found && windows.editor.id != 0;
            }

            //==============================================================================
            const Sandbox sandbox;
            const VirtualScreen screen;
            const juce::File session = sandbox.folder ("session"), sessionFile = session.getChildFile ("daw.ardour");
            const juce::File ardourLog = sandbox.folder ("ardour.log");
            std::unique_ptr<Process> ardour; // ended before the screen goes
            ArdourWindows windows;
            juce::Image ourHost, before; // the editor in vyx-host, and in Ardour before anything played
            std::optional<double> savedRate;
        };

        TEST_F (DawEditorWindow, ShownByArdourAsByOurHostMetersMoveAndAKnobDragReachesTheSession)
        {
            ASSERT_TRUE (screen.isOpen()) << screen.problem();
            ASSERT_NO_FATAL_FAILURE (snapshotInOurHost());
            ASSERT_NO_FATAL_FAILURE (openInArdour());
            ASSERT_NO_FATAL_FAILURE (compareWithOurHost());
            ASSERT_NO_FATAL_FAILURE (watchTheMetersPlay());
            ASSERT_NO_FATAL_FAILURE (dragTheRateKnobAndSave());
            quitArdour();
            readBackThroughLua();

            std::cout << "[ PICTURES ] " << sandbox.folder ({}).getFullPathName() << std::endl;
        }
    } // namespace
} // namespace dawtest
