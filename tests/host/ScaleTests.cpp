// The editor on high-density screens, through the bundle's VST3 view in a window of the test
// host's: the content scale a host tells the view before attaching it or while it is open, the
// size the view then asks for, how sharply it draws, where mouse input lands, and a host that
// quits with the view open; and the window of vyx-host snapshot on desktops of other scales.

#include "CapturedStandardError.h"
#include "EditorWindow.h"
#include "HostTestHelpers.h"
#include "ui/Theme.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <optional>
#include <sched.h>
#include <thread>
#include <vector>

namespace hosttest
{
    namespace
    {
        constexpr int editorWidth = 530, editorHeight = 400;

        const double scales[] { 1.0, 1.25, 1.5, 2.0, 3.0 };

        const auto& theme = vyx::ui::obsidianTheme();

        /** A length of the editor's in the screen's pixels at a scale: the framework gives the
            smallest whole number of pixels that holds it. */
        int toDevice (double length, double scale)
        {
            return (int) std::ceil (length * scale - 1.0e-9);
        }

        juce::Point<int> toDevice (juce::Point<double> point, double scale)
        {
            return { juce::roundToInt (point.x * scale), juce::roundToInt (point.y * scale) };
        }

        bool showsColour (const juce::Image& image, juce::Colour colour)
        {
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (image.getPixelAt (x, y) == colour)
                        return true;

            return false;
        }

        bool showsBlack (const juce::Image& image)
        {
            return showsColour (image, juce::Colours::black);
        }

        /** Serves the window's run loop until the editor has drawn all of it (nothing of the
            window's black shows) and the picture passes ALSO if given, or for at most ten
            seconds; returns what it shows. */
        juce::Image waitUntilDrawn (EditorWindow& window, std::function<bool (const juce::Image&)> also = nullptr)
        {
            const auto done = [&] (const juce::Image& image)
            { return image.isValid() && ! showsBlack (image) && (also == nullptr || also (image)); };

            auto image = window.capture();

            for (int i = 0; i < 200 && ! done (image); ++i)
            {
                window.pump (50);
                image = window.capture();
            }

            return image;
        }

        std::unique_ptr<EditorWindow> openAt (Vst3Instance& instance, double scale)
        {
            EditorWindow::Options options;
            options.contentScale = scale;
            auto window = EditorWindow::open (instance, options);

            if (window.failed())
            {
                ADD_FAILURE() << window.getErrorMessage();
                return nullptr;
            }

            waitUntilDrawn (**window);
            return window.take();
        }

        /** A loaded machine while it lives: the calling thread, the threads it starts and a few
            that only spin share the core it runs on. */
        class OnABusyCore final
        {
        public:
            OnABusyCore()
            {
                sched_getaffinity (0, sizeof (saved), &saved);
                cpu_set_t one;
                CPU_ZERO (&one);
                CPU_SET ((size_t) sched_getcpu(), &one);
                sched_setaffinity (0, sizeof (one), &one);

                for (int i = 0; i < 4; ++i)
                    spinners.emplace_back ([this]
                                           {
                                               while (! stop.load (std::memory_order_relaxed))
                                                   ; });
            }

            ~OnABusyCore()
            {
                stop = true;

                for (auto& spinner : spinners)
                    spinner.join();

                sched_setaffinity (0, sizeof (saved), &saved);
            }

        private:
            cpu_set_t saved;
            std::atomic<bool> stop { false };
            std::vector<std::thread> spinners;
        };

        /** What the plug-in logs meanwhile: assertions other than the framework's own when it
            opens views fail the test, and so do leaks. */
        class EditorScale : public testing::Test
        {
        protected:
            void TearDown() override
            {
                const auto unexpected = CapturedStandardError::withoutViewOpeningAssertions (captured.release());
                EXPECT_TRUE (unexpected.isEmpty()) << unexpected.joinIntoString ("\n");
            }

            CapturedStandardError captured;
        };

        TEST_F (EditorScale, TheViewAsksForItsSizeAtEveryScale)
        {
            Loaded loaded;
            ASSERT_NE (loaded.instance, nullptr);

            for (auto whileOpen : { false, true })
            {
                for (auto scale : scales)
                {
                    SCOPED_TRACE ("scale " + juce::String (scale).toStdString() + (whileOpen ? ", set while open" : ", set before attaching"));
                    const juce::Rectangle<int> expected (toDevice (editorWidth, scale), toDevice (editorHeight, scale));

                    EditorWindow::Options options;
                    options.contentScale = whileOpen ? 0.0 : scale;
                    auto opened = EditorWindow::open (*loaded.instance, options);
                    ASSERT_TRUE (opened.wasOk()) << opened.getErrorMessage();
                    auto& window = **opened;
                    window.pump (100);

                    if (whileOpen)
                    {
                        ASSERT_TRUE (window.setContentScale (scale).wasOk());
                        window.pump (100);
                    }

                    const auto requests = window.getResizeRequests();
                    ASSERT_FALSE (requests.empty());
                    EXPECT_EQ (requests.back(), expected);
                    EXPECT_EQ (window.askViewSize(), expected);
                    EXPECT_FALSE (window.canResize());

                    // The editor covers the whole window: nothing of the host's black shows, so
                    // nothing is cut off at the right or the bottom. A view opens at the last scale
                    // the plug-in was given, so one shrunk while open shows the corner of its larger
                    // picture until it repaints: the wait is for the corner too.
                    const auto cornerIsBackground = [] (const juce::Image& shown)
                    { return shown.getPixelAt (shown.getWidth() - 2, shown.getHeight() - 2) == theme.background; };
                    const auto image = waitUntilDrawn (window, cornerIsBackground);
                    ASSERT_EQ (image.getBounds(), expected);
                    EXPECT_FALSE (showsBlack (image));
                    EXPECT_EQ (image.getPixelAt (image.getWidth() - 2, image.getHeight() - 2), theme.background);
                }
            }
        }

        /** The orders in which hosts ask a view's size, tell it a scale and attach it. Each row
            ends with the window at the size of the last scale, and the view answering getSize so.
            A row that opens the window or attaches again expects the size asked just before to be
            the one of the scale told already: a host makes its window that size. */
        TEST_F (EditorScale, TheSizeFollowsTheScaleInEveryCallOrder)
        {
            enum class Then
            {
                nothing,
                scaleWhileAttached,
                removeAndAttachAgain
            };

            const struct
            {
                const char* order;
                double openingScale; // 0: none told before attaching
                bool askSizeBeforeScale;
                Then then;
                double laterScale;
                bool sharedTimer = false; // Qtractor 1.5.4's run loop
            } rows[] {
                // A host that lays out its window before it knows the screen's scale: getSize,
                // setContentScaleFactor, getSize, attached.
                { "getSize, scale 2, getSize, attach", 2.0, true, Then::nothing, 0.0 },
                { "getSize, scale 1.25, getSize, attach", 1.25, true, Then::nothing, 0.0 },
                // Steinberg's EditorHost, when its window moves to a screen of another scale: the
                // scale while attached.
                { "attach, then scale 2 while attached", 0.0, false, Then::scaleWhileAttached, 2.0 },
                { "scale 2, attach, then scale 1.5 while attached", 2.0, false, Then::scaleWhileAttached, 1.5 },
                // A host that keeps the view while the editor's window is hidden, and shows it again
                // on another screen: removed, setContentScaleFactor, getSize, attached.
                { "attach, removed, scale 2, getSize, attach again", 0.0, false, Then::removeAndAttachAgain, 2.0 },
                { "getSize, scale 2, getSize, attach, removed, scale 1.5, attach again", 2.0, true, Then::removeAndAttachAgain, 1.5 },
                // Qtractor 1.5.4 serves every plug-in's timers and descriptors on one timer of its
                // own, every 200 ms, and polls the descriptors with a count one short.
                { "attach, on Qtractor's run loop", 0.0, false, Then::nothing, 0.0, true },
            };

            for (const auto& row : rows)
            {
                SCOPED_TRACE (row.order);
                Loaded loaded;
                ASSERT_NE (loaded.instance, nullptr);

                // As text, for a readable failure.
                const auto sizeAt = [] (double scale)
                { return juce::Rectangle<int> (toDevice (editorWidth, scale), toDevice (editorHeight, scale)).toString().toStdString(); };
                const auto text = [] (juce::Rectangle<int> r)
                { return r.toString().toStdString(); };

                EditorWindow::Options options;
                options.contentScale = row.openingScale;
                options.askSizeBeforeScale = row.askSizeBeforeScale;
                options.sharedTimer = row.sharedTimer;
                auto opened = EditorWindow::open (*loaded.instance, options);
                ASSERT_TRUE (opened.wasOk()) << opened.getErrorMessage();
                auto& window = **opened;
                EXPECT_EQ (text (window.getOpeningSize()), sizeAt (row.openingScale > 0.0 ? row.openingScale : 1.0));
                window.pump (100);

                if (row.then == Then::scaleWhileAttached)
                {
                    ASSERT_TRUE (window.setContentScale (row.laterScale).wasOk());
                }

                if (row.then == Then::removeAndAttachAgain)
                {
                    const auto attached = window.reattach (row.laterScale);
                    ASSERT_TRUE (attached.wasOk()) << attached.getErrorMessage();
                    EXPECT_EQ (text (window.getOpeningSize()), sizeAt (row.laterScale));
                }

                window.pump (100);
                const auto scale = row.then != Then::nothing ? row.laterScale : (row.openingScale > 0.0 ? row.openingScale : 1.0);
                const auto expected = sizeAt (scale);
                EXPECT_EQ (text ({ window.getWidth(), window.getHeight() }), expected);
                EXPECT_EQ (text (window.askViewSize()), expected);

                const auto image = waitUntilDrawn (window);
                EXPECT_EQ (text (image.getBounds()), expected);
                EXPECT_FALSE (showsBlack (image));

                // And a click lands: the BYPASS switch's centre, in the editor's own coordinates.
                const auto bypass = toDevice (juce::Point<double> { 468.0, 46.0 }, scale);
                window.click (bypass.x, bypass.y);

                for (int i = 0; i < 50 && ! juce::exactlyEqual (loaded.instance->getNormalised (ids::bypass), 1.0); ++i)
                    window.pump (100);

                EXPECT_EQ (loaded.instance->getNormalised (ids::bypass), 1.0);
            }
        }
    } // namespace
} // namespace hosttest

namespace hosttest
{
    namespace
    {
        /** The mean width, in the screen's pixels, of the edges met along the rows of an area: the
            pixels a row takes to go from one side's brightness to the other's (between a tenth and
            nine tenths of the way). A sharp drawing keeps it near 1 at any scale; a picture drawn
            at a lower resolution and enlarged widens it by the enlargement. */
        double meanEdgeWidth (const juce::Image& image, juce::Rectangle<int> area)
        {
            area = area.getIntersection (image.getBounds());
            float darkest = 1.0f, brightest = 0.0f;

            for (int y = area.getY(); y < area.getBottom(); ++y)
            {
                for (int x = area.getX(); x < area.getRight(); ++x)
                {
                    darkest = juce::jmin (darkest, image.getPixelAt (x, y).getPerceivedBrightness());
                    brightest = juce::jmax (brightest, image.getPixelAt (x, y).getPerceivedBrightness());
                }
            }

            const auto low = darkest + 0.1f * (brightest - darkest), high = darkest + 0.9f * (brightest - darkest);
            double total = 0.0;
            int edges = 0;

            for (int y = area.getY(); y < area.getBottom(); ++y)
            {
                int side = 0, lastOnSide = area.getX();

                for (int x = area.getX(); x < area.getRight(); ++x)
                {
                    const auto b = image.getPixelAt (x, y).getPerceivedBrightness();
                    const auto now = b <= low ? -1 : (b >= high ? 1 : 0);

                    if (now == 0)
                        continue;

                    if (side != 0 && now != side)
                    {
                        total += x - lastOnSide;
                        ++edges;
                    }

                    side = now;
                    lastOnSide = x;
                }
            }

            return edges > 0 ? total / edges : 0.0;
        }

        TEST_F (EditorScale, TwiceTheScaleDrawsTwiceTheDetail)
        {
            Loaded loaded;
            ASSERT_NE (loaded.instance, nullptr);

            auto atOne = openAt (*loaded.instance, 1.0);
            ASSERT_NE (atOne, nullptr);
            const auto one = atOne->capture();
            atOne.reset();

            auto atTwo = openAt (*loaded.instance, 2.0);
            ASSERT_NE (atTwo, nullptr);
            const auto two = atTwo->capture();
            atTwo.reset();

            ASSERT_EQ (two.getWidth(), 2 * one.getWidth());

            // The title's glyphs, and the RATE knob's track arc where the value arc does not reach
            // (its right-hand side, across the ring between the dial and the background).
            const struct
            {
                const char* name;
                juce::Rectangle<int> area;
            } details[] { { "the title", { 20, 28, 120, 30 } }, { "the RATE knob's track arc", { 128, 221, 18, 20 } } };

            for (const auto& detail : details)
            {
                SCOPED_TRACE (detail.name);
                const auto atScaleOne = meanEdgeWidth (one, detail.area);
                const auto atScaleTwo = meanEdgeWidth (two, detail.area * 2);
                const auto enlarged = meanEdgeWidth (one.rescaled (two.getWidth(), two.getHeight(), juce::Graphics::highResamplingQuality), detail.area * 2);
                std::cout << "[ EDGES    ] " << detail.name << ": " << atScaleOne << " px at scale 1, " << atScaleTwo
                          << " px at scale 2, " << enlarged << " px for the scale-1 picture enlarged" << std::endl;

                EXPECT_GT (atScaleOne, 0.0);
                EXPECT_LT (atScaleTwo, atScaleOne * 1.4);
                EXPECT_GT (enlarged, atScaleTwo * 1.3); // the measure tells the two apart
            }
        }

        TEST_F (EditorScale, ClicksAndDragsLandWhereTheyAreDrawn)
        {
            // The BYPASS switch's centre, and a point inside the DEPTH knob's dial, in the
            // editor's own coordinates.
            const juce::Point<double> bypassSwitch { 468.0, 46.0 }, depthDial { 222.0, 231.0 };
            constexpr double dragUp = 40.0;
            std::optional<double> depthChangeAtOne;

            for (auto scale : scales)
            {
                SCOPED_TRACE ("scale " + juce::String (scale).toStdString());
                Loaded loaded;
                ASSERT_NE (loaded.instance, nullptr);
                auto& instance = *loaded.instance;
                auto window = openAt (instance, scale);
                ASSERT_NE (window, nullptr);

                const auto bypass = toDevice (bypassSwitch, scale);
                window->click (bypass.x, bypass.y);
                window->pump (200);
                EXPECT_EQ (instance.getNormalised (ids::bypass), 1.0);

                window->click (bypass.x, bypass.y);
                window->pump (200);
                EXPECT_EQ (instance.getNormalised (ids::bypass), 0.0);

                const auto depthBefore = instance.getNormalised (ids::depth);
                const auto dial = toDevice (depthDial, scale);
                window->drag (dial.x, dial.y, 0, -juce::roundToInt (dragUp * scale), 8);
                window->pump (200);
                const auto change = instance.getNormalised (ids::depth) - depthBefore;
                EXPECT_GT (change, 0.05);

                if (! depthChangeAtOne)
                    depthChangeAtOne = change;

                // The same drag in the editor's own units moves the knob as far, to a step of the
                // parameter's (0.1 % of depth).
                EXPECT_NEAR (change, *depthChangeAtOne, 0.0011);
            }
        }

        /** A host that quits with the editor open, as Qtractor 1.5.4 does: the view removed and
            released, then the plug-in, with no turn of the run loop in between, right after a
            drag that left the framework's mouse and focus updates queued. The framework shuts
            down on the host's thread, which had been its message thread, with nothing to report.
            Whether the updates are still queued then depends on how the threads are scheduled:
            on a busy core, as on a loaded machine, they mostly are; a few rounds. */
        TEST_F (EditorScale, TheFrameworkShutsDownCleanlyWhenTheHostQuitsWithTheEditorOpen)
        {
            for (int round = 0; round < 5; ++round)
            {
                SCOPED_TRACE ("round " + juce::String (round).toStdString());
                Loaded loaded;
                ASSERT_NE (loaded.instance, nullptr);
                auto window = openAt (*loaded.instance, 1.0);
                ASSERT_NE (window, nullptr);
                window->drag (222, 231, 0, -40, 8);
                window->pump (200);

                const OnABusyCore busy;
                CapturedStandardError closing;
                window.reset();
                loaded.instance.reset();
                const auto log = closing.release();
                EXPECT_FALSE (log.contains ("JUCE Assertion failure")) << log;
            }
        }

        /** vyx-host snapshot on a desktop of its own, as a person starts it from a terminal: a
            virtual screen of DPI dots per inch (0: the server's own, 100), with the window scale
            the desktop's settings daemon publishes (0: no daemon). Returns the picture it saved,
            or none. */
        juce::Image snapshotOnDesktop (int dpi, int desktopScale, const juce::StringArray& options)
        {
            juce::StringArray prefix { VYX_TEST_XVFB_RUN, "-a", "-s", "-screen 0 2400x1800x24" + (dpi > 0 ? " -dpi " + juce::String (dpi) : juce::String()) };

            if (desktopScale > 0)
                prefix.addArray ({ VYX_TEST_DESKTOP_SETTINGS, juce::String (desktopScale) });

            juce::TemporaryFile png (".png");
            juce::StringArray args { "snapshot", bundle().getFullPathName(), png.getFile().getFullPathName() };
            args.addArray (options);
            const auto result = runHost (args, prefix);
            EXPECT_EQ (result.exitCode, 0) << result.output;
            return juce::ImageFileFormat::loadFrom (png.getFile());
        }

        /** The sizes of the window of vyx-host snapshot --hold when it is shown, and after the
            desktop's scale changed from 1 to 2 while it was open. */
        juce::StringArray windowSizesAcrossAChange (const juce::StringArray& options)
        {
            juce::TemporaryFile png (".png");
            juce::StringArray args { "snapshot", bundle().getFullPathName(), png.getFile().getFullPathName(), "--hold", "8" };
            args.addArray (options);
            const auto result = runHost (args, { VYX_TEST_XVFB_RUN, "-a", "-s", "-screen 0 2400x1800x24", VYX_TEST_DESKTOP_SETTINGS, "1", "--then", "2" });
            EXPECT_EQ (result.exitCode, 0) << result.output;

            juce::StringArray sizes;

            for (const auto& line : juce::StringArray::fromLines (result.output))
                if (line.startsWith ("window: "))
                    sizes.add (line.fromFirstOccurrenceOf ("window: ", false, false));

            return sizes;
        }

        /** The tool's window follows the desktop's scale, as a DAW's does: it tells the view the
            scale (IPlugViewContentScaleSupport) and takes the size the view then asks for. The
            desktop's settings come before the screen's DPI, and --scale before both. Each window
            is filled by the view (none of the host's magenta shows), and at twice the scale it
            draws twice the detail, as it does at --scale 2, rather than a picture enlarged. */
        TEST (DesktopScale, TheToolsWindowFollowsTheDesktopsScaleAndScaleOverridesIt)
        {
            const struct
            {
                const char* desktop;
                int dpi, desktopScale;
                juce::StringArray options;
                int width, height;
            } rows[] {
                { "a screen of 100 dpi", 0, 0, {}, 530, 400 },
                { "a screen of 192 dpi", 192, 0, {}, 1060, 800 },
                { "a screen of 192 dpi, --scale 1", 192, 0, { "--scale", "1" }, 530, 400 },
                { "a screen of 192 dpi, --scale 1.5", 192, 0, { "--scale", "1.5" }, 795, 600 },
                { "the desktop's scale 2 on a screen of 100 dpi", 0, 2, {}, 1060, 800 },
                { "the desktop's scale 1 on a screen of 192 dpi", 192, 1, {}, 530, 400 },
                { "the desktop's scale 2, --scale 1", 0, 2, { "--scale", "1" }, 530, 400 },
                { "a screen of 100 dpi, --scale 2", 0, 0, { "--scale", "2" }, 1060, 800 },
            };

            const juce::Rectangle<int> title { 20, 28, 120, 30 };
            std::optional<double> titleEdgesAtOne;

            for (const auto& row : rows)
            {
                SCOPED_TRACE (row.desktop);
                const auto image = snapshotOnDesktop (row.dpi, row.desktopScale, row.options);
                ASSERT_TRUE (image.isValid());
                EXPECT_EQ (image.getBounds().toString(), juce::Rectangle<int> (row.width, row.height).toString());
                EXPECT_FALSE (showsColour (image, juce::Colours::magenta));

                const auto edges = meanEdgeWidth (image, title * (double) row.width / editorWidth);

                if (! titleEdgesAtOne)
                {
                    titleEdgesAtOne = edges;
                }
                else if (row.width == 2 * editorWidth)
                {
                    EXPECT_LT (edges, *titleEdgesAtOne * 1.4) << "the title's edges: " << edges << " px, " << *titleEdgesAtOne << " px at scale 1";
                }
            }
        }

        /** A change of the desktop's scale while the window is open reaches the view, which asks
            for the window's new size, as in a DAW; --scale keeps its own. */
        TEST (DesktopScale, TheToolsWindowFollowsAChangeOfTheDesktopsScale)
        {
            EXPECT_EQ (windowSizesAcrossAChange ({}).joinIntoString (", "), "530 x 400, 1060 x 800");
            EXPECT_EQ (windowSizesAcrossAChange ({ "--scale", "1" }).joinIntoString (", "), "530 x 400, 530 x 400");
        }
    } // namespace
} // namespace hosttest
