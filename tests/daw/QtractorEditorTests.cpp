// The plug-in's editor in Qtractor's own window, on a virtual X screen of the test's, used as a
// user would (xdotool): opened from the track's plug-in list, a preset chosen from its menu and a
// knob dragged, each heard on Qtractor's Master output; the session saved (Ctrl+S) keeps the
// edited values in the plug-in's state, Qtractor quits cleanly with the editor open, and the
// session opened again sounds as it was left.
//
// The pictures stay in build-tests/tests/daw/sandbox/qtractor-editor/.

#include "QtractorHarness.h"

#include "SavedState.h"

#include <iostream>

namespace dawtest::qtractor
{
    namespace
    {
        constexpr int screenWidth = 1920, screenHeight = 1200;

        // Qtractor's main window opens at the top left, 1024 x 768, with no window manager. Track
        // 1's plug-in list is in its Bus column: the plug-in's entry there.
        const juce::Point<int> pluginEntry { 175, 178 };

        // The editor's one size, and where things are in it (see TremoloEditor::resized): the
        // meters, left out of comparisons as they move with the audio; the preset box; a point on
        // the depth knob.
        constexpr int editorWidth = 530, editorHeight = 400;
        const juce::Rectangle<int> meters { 446, 90, 56, 282 };
        const juce::Point<int> presetBox { 359, 46 }, depthKnob { 222, 200 };

        // The factory programs in the preset menu, in its order, and the one chosen.
        constexpr int presetCount = 5, autoPanIndex = 2;
        const Settings autoPan { 2, 80, 100 };

        // A knob's whole range is 250 pixels of vertical drag (JUCE's default sensitivity): 60
        // pixels down take 24 % off the depth.
        constexpr int dragPixels = 60;
        constexpr double dragRange = 250.0;

        constexpr int recordedFrames = sampleRate / 2; // a cycle at 2 Hz
        constexpr double gainTolerance = 1.0e-4; // as in QtractorTests.cpp

        /** The number of pixels that differ between two pictures of the editor, meters left out. */
        int differingPixels (const juce::Image& a, const juce::Image& b)
        {
            if (a.getBounds() != b.getBounds())
                return a.getWidth() * a.getHeight();

            int differing = 0;

            for (int y = 0; y < a.getHeight(); ++y)
                for (int x = 0; x < a.getWidth(); ++x)
                    if (! meters.contains (x, y) && a.getPixelAt (x, y) != b.getPixelAt (x, y))
                        ++differing;

            return differing;
        }

        /** The settings in the plug-in's state that Qtractor saved into SESSIONFILE. */
        std::optional<Settings> savedSettings (const juce::File& sessionFile)
        {
            const auto state = vyx::host::SavedState::parse (savedState (sessionFile));
            const auto rate = state.getValue ("rate"), depth = state.getValue ("depth"), stereo = state.getValue ("stereo");

            if (! rate || ! depth || ! stereo)
                return {};

            return Settings { *rate, *depth, *stereo };
        }

        //==============================================================================
        class QtractorEditor : public testing::Test
        {
        protected:
            QtractorEditor()
                : sandbox ("editor"),
                  screen (screenWidth, screenHeight, sandbox.folder ("xvfb.log"))
            {
                sessionFolder.createDirectory();
                sessionFile.replaceWithText (sessionXml (sessionFolder, sandbox.pluginLibrary()));
            }

            void start (const juce::String& logName)
            {
                qtractor = std::make_unique<Instance> (sandbox, screen, sessionFile, logName);
                ASSERT_TRUE (qtractor->waitUntilReady()) << qtractor->problem();
            }

            /** A double click on the plug-in in the track's plug-in list opens its editor in a
                window of Qtractor's, the editor's size. */
            void openTheEditor()
            {
                const auto entry = qtractor->mainWindow().bounds.getPosition() + pluginEntry;
                screen.input ({ "mousemove", "--sync", juce::String (entry.x), juce::String (entry.y), "click", "--repeat", "2", "--delay", "80", "1" });

                const auto shown = waitUntil ([&]
                                              {
                                                  for (const auto& window : screen.topLevels ("VYX TREMOLO"))
                                                      if (window.bounds.getWidth() == editorWidth && window.bounds.getHeight() == editorHeight)
                                                          editor = window;

                                                  return editor.id != 0; },
                                              30000);

                if (! shown)
                    saveScreen ("screen-no-editor");

                ASSERT_TRUE (shown) << "Qtractor shows no " << editorWidth << " x " << editorHeight << " window titled VYX TREMOLO; the screen is in "
                                    << picture ("screen-no-editor").getFullPathName();
                std::cout << "[ EDITOR   ] \"" << editor.title << "\" at " << editor.bounds.toString() << std::endl;

                // Drawn once it shows the default values, whose sound has not changed.
                ASSERT_TRUE (waitForPicture ("editor-opened", [] (const juce::Image&)
                                             { return true; }));
                expectGainCurve ({ 5, 60, 0 }, "with the editor open");
            }

            /** Auto-Pan chosen in the editor's preset menu: the editor shows it, and the audio
                follows it. */
            void chooseAPreset()
            {
                const auto before = captureEditor();
                click (editor.bounds.getPosition() + presetBox);

                ScreenWindow menu;
                ASSERT_TRUE (waitUntil ([&]
                                        {
                                            menu = findMenu();
                                            return menu.id != 0; },
                                        10000))
                    << "the preset box shows no menu";
                const auto seen = juce::Time::getMillisecondCounter();

                // The pointer onto the item, which the menu then highlights. A JUCE menu takes no
                // click in the first 250 ms after it opens (it could be the one that opened it):
                // the click comes once the item is highlighted and that time has passed.
                const auto itemHeight = menu.bounds.getHeight() / (double) presetCount;
                const juce::Point<int> item { menu.bounds.getCentreX(), menu.bounds.getY() + juce::roundToInt ((autoPanIndex + 0.5) * itemHeight) };
                const auto unhighlighted = screen.capture (menu.bounds);
                screen.input ({ "mousemove", "--sync", juce::String (item.x), juce::String (item.y) });
                ASSERT_TRUE (waitUntil ([&]
                                        { return juce::Time::getMillisecondCounter() > seen + 300 && differingPixels (screen.capture (menu.bounds), unhighlighted) > 0; },
                                        10000))
                    << "the menu does not highlight the item under the pointer";
                screen.input ({ "click", "1" });

                ASSERT_TRUE (waitForPicture ("editor-after-preset", [&] (const juce::Image& now)
                                             { return findMenu().id == 0 && differingPixels (now, before) > 0; }))
                    << "the menu stays open, or the editor looks the same after choosing a preset";
                expectGainCurve (autoPan, "after choosing Auto-Pan");
            }

            /** JUCE's popup menu: a top-level window titled "menu". */
            ScreenWindow findMenu() const
            {
                for (const auto& window : screen.topLevels ("menu"))
                    if (window.title == "menu")
                        return window;

                return {};
            }

            /** The depth knob dragged down, then Ctrl+S: the saved state has the new depth and the
                preset's other values, and the audio follows them. */
            void dragTheDepthKnobAndSave()
            {
                const auto before = captureEditor();
                const auto knob = editor.bounds.getPosition() + depthKnob;
                screen.input ({ "mousemove", "--sync", juce::String (knob.x), juce::String (knob.y) });
                screen.input ({ "mousedown", "1" });

                for (int moved = 0; moved < dragPixels; moved += 10)
                    screen.input ({ "mousemove_relative", "--sync", "--", "0", "10" });

                screen.input ({ "mouseup", "1" });

                // Changed, and the same in two pictures in a row: the editor has taken the whole
                // drag before Ctrl+S asks Qtractor for the state.
                juce::Image last;
                ASSERT_TRUE (waitForPicture ("editor-after-drag", [&] (const juce::Image& now)
                                             {
                                                 const auto settled = last.isValid() && differingPixels (now, last) == 0;
                                                 last = now;
                                                 return settled && differingPixels (now, before) > 0; }))
                    << "the editor looks the same after the drag, or does not settle";

                const auto savedBefore = sessionFile.getLastModificationTime();
                pressInMainWindow ({ "ctrl+s" });

                ASSERT_TRUE (waitUntil ([&]
                                        {
                                            if (sessionFile.getLastModificationTime() == savedBefore)
                                                return false;

                                            saved = savedSettings (sessionFile);
                                            return saved.has_value(); },
                                        30000))
                    << "Qtractor did not save the session with the plug-in's state in it";

                const auto expectedDepth = autoPan.depth - 100.0 * dragPixels / dragRange;
                std::cout << "[ KNOB     ] dragged " << dragPixels << " pixels down: the saved state has " << saved->rate << " Hz, " << saved->depth
                          << " % (expected about " << expectedDepth << "), " << saved->stereo << " %" << std::endl;
                EXPECT_NEAR (saved->rate, autoPan.rate, 1.0e-6);
                EXPECT_NEAR (saved->stereo, autoPan.stereo, 1.0e-6);
                EXPECT_NEAR (saved->depth, expectedDepth, 1.0);

                expectGainCurve (*saved, "after the drag");
            }

            /** File > Exit with the editor open: Qtractor ends by itself, with status 0, and the
                plug-in printed none of its developer checks' lines. */
            void quit()
            {
                // Its File menu is a window of its own: the next key goes to it once it shows.
                const auto windowsBefore = screen.topLevels ({}).size();
                pressInMainWindow ({ "alt+f" });
                waitUntil ([&]
                           { return screen.topLevels ({}).size() > windowsBefore; },
                           10000);
                screen.input ({ "key", "x" });

                const auto ended = qtractor->process().waitForExit (60000);

                if (! ended)
                    saveScreen ("screen-after-exit");

                EXPECT_TRUE (ended) << "Qtractor does not end after File > Exit; the screen is in " << picture ("screen-after-exit").getFullPathName();
                qtractor->process().kill();
                const auto run = qtractor->process().result();
                EXPECT_TRUE (! ended || run.succeeded()) << run.describe() << "\n"
                                                         << run.output;
                expectNoPluginChecks (run, "qtractor", hostFaults());
                qtractor.reset();
            }

            //==============================================================================
            void expectGainCurve (Settings settings, const juce::String& context)
            {
                const auto audio = qtractor->record (recordedFrames);
                ASSERT_TRUE (audio.has_value());
                ASSERT_EQ (audio->buffer.getNumChannels(), 2);

                const auto error = worstGainError (*audio, inputLevel, settings);
                std::cout << "[ GAIN     ] " << context << ": " << settings.rate << " Hz, " << settings.depth << " %, " << settings.stereo
                          << " %: worst error " << error << std::endl;
                EXPECT_LT (error, gainTolerance) << context;
            }

            /** Waits for the editor's picture to fulfil CONDITION, and keeps it. */
            bool waitForPicture (const juce::String& name, const std::function<bool (const juce::Image&)>& condition)
            {
                juce::Image now;
                const auto held = waitUntil ([&]
                                             {
                                                 now = captureEditor();
                                                 return condition (now); },
                                             10000);
                save (now, name);
                return held;
            }

            juce::File picture (const juce::String& name) const
            {
                return sandbox.folder (name + ".png");
            }

            void save (const juce::Image& image, const juce::String& name) const
            {
                savePicture (image, picture (name));
            }

            void saveScreen (const juce::String& name) const
            {
                save (screen.captureAll(), name);
            }

            juce::Image captureEditor() const
            {
                return screen.capture (editor.bounds);
            }

            void click (juce::Point<int> point) const
            {
                screen.input ({ "mousemove", "--sync", juce::String (point.x), juce::String (point.y), "click", "1" });
            }

            /** Keys pressed in Qtractor's main window, as its shortcuts take them: with no window
                manager, nothing else gives it the focus. */
            void pressInMainWindow (const juce::StringArray& keys) const
            {
                screen.focus (qtractor->mainWindow());
                auto arguments = juce::StringArray { "key", "--clearmodifiers" };
                arguments.addArray (keys);
                screen.input (arguments);
            }

            //==============================================================================
            const Sandbox sandbox;
            const VirtualScreen screen;
            const juce::File sessionFolder = sandbox.folder ("session"), sessionFile = sessionFolder.getChildFile ("vyx.qtr");
            std::unique_ptr<Instance> qtractor; // ended before the screen goes
            ScreenWindow editor;
            std::optional<Settings> saved;
        };

        TEST_F (QtractorEditor, APresetAndAKnobDragReachTheAudioAndTheSavedSessionAndQtractorQuitsWithTheEditorOpen)
        {
            ASSERT_TRUE (screen.isOpen()) << screen.problem();
            ASSERT_NO_FATAL_FAILURE (start ("qtractor"));
            ASSERT_NO_FATAL_FAILURE (openTheEditor());
            ASSERT_NO_FATAL_FAILURE (chooseAPreset());
            ASSERT_NO_FATAL_FAILURE (dragTheDepthKnobAndSave());
            ASSERT_NO_FATAL_FAILURE (quit());

            // The saved session, opened again, sounds as it was saved.
            ASSERT_NO_FATAL_FAILURE (start ("qtractor-reopened"));
            expectGainCurve (*saved, "the saved session reopened");
            std::cout << "[ PICTURES ] " << sandbox.folder ({}).getFullPathName() << std::endl;
        }
    } // namespace
} // namespace dawtest::qtractor
