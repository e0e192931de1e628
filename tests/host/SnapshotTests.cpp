// The editor as a host shows it: its VST3 view in a window, captured to a PNG.

#include "CapturedStandardError.h"
#include "EditorWindow.h"
#include "HostTestHelpers.h"
#include "ui/Theme.h"

namespace hosttest
{
    namespace
    {
        // The plug-in's one fixed window.
        constexpr int editorWidth = 530, editorHeight = 400;

        const auto& theme = vyx::ui::obsidianTheme();

        bool near (juce::Colour a, juce::Colour b)
        {
            return std::abs (a.getRed() - b.getRed()) <= 3 && std::abs (a.getGreen() - b.getGreen()) <= 3 && std::abs (a.getBlue() - b.getBlue()) <= 3;
        }

        TEST (EditorSnapshot, FixedSizeViewWithTheEditorsBackground)
        {
            juce::TemporaryFile png (".png");
            const auto result = runHost ({ "snapshot", bundle().getFullPathName(), png.getFile().getFullPathName(), "--size", "530x400" });
            ASSERT_EQ (result.exitCode, 0) << result.output;
            EXPECT_TRUE (result.output.contains ("view: 530 x 400, fixed size")) << result.output;

            const auto image = juce::ImageFileFormat::loadFrom (png.getFile());
            ASSERT_TRUE (image.isValid());
            EXPECT_EQ (image.getWidth(), editorWidth);
            EXPECT_EQ (image.getHeight(), editorHeight);
            EXPECT_TRUE (near (image.getPixelAt (5, 5), theme.background)) << image.getPixelAt (5, 5).toDisplayString (true);

            // The amber glow behind the knobs, and meters that moved with the audio: the
            // input's 0.8 peak lights IN in the danger colour, OUT shows a bar over its track.
            EXPECT_TRUE (near (image.getPixelAt (265, 150), theme.background.overlaidWith (theme.accent.withAlpha ((juce::uint8) 0x1f))))
                << image.getPixelAt (265, 150).toDisplayString (true);
            EXPECT_TRUE (near (image.getPixelAt (458, 340), theme.danger)) << image.getPixelAt (458, 340).toDisplayString (true);
            EXPECT_FALSE (near (image.getPixelAt (490, 340), theme.track)) << image.getPixelAt (490, 340).toDisplayString (true);
            EXPECT_FALSE (near (image.getPixelAt (490, 340), theme.background));
        }

        TEST (EditorSnapshot, TheCommandJudgesTheReportedSize)
        {
            struct Case
            {
                const char* size;
                int exitCode;
                const char* message;
            };

            const Case cases[] = { { "530x400", 0, "view: 530 x 400, fixed size" },
                                   { "531x400", 5, "the editor view is 530 x 400, expected a fixed 531 x 400" },
                                   { "530x100", 5, "expected a fixed 530 x 100" },
                                   { "530", 2, "--size needs WIDTHxHEIGHT" },
                                   { "1060x800 --scale 2", 0, "view: 1060 x 800, fixed size" },
                                   { "530x400 --scale 2", 5, "the editor view is 1060 x 800, expected a fixed 530 x 400" },
                                   { "795x600 --scale 1.5", 0, "view: 795 x 600, fixed size" },
                                   { "530x400 --scale 9", 2, "--scale must be from 0.5 to 4" } };

            for (const auto& c : cases)
            {
                SCOPED_TRACE (c.size);
                juce::TemporaryFile png (".png");
                juce::StringArray args { "snapshot", bundle().getFullPathName(), png.getFile().getFullPathName(), "--size" };
                args.addTokens (c.size, " ", "");
                const auto result = runHost (args);
                EXPECT_EQ (result.exitCode, c.exitCode) << result.output;
                EXPECT_TRUE (result.output.contains (c.message)) << result.output;
            }
        }
    } // namespace
} // namespace hosttest

namespace hosttest
{
    namespace
    {
        /** As a Linux DAW shows it: the raw view attached to a window of the host's, the plug-in's
            events served by the host's run loop. Opened again and again. */
        void openThreeTimes()
        {
            Loaded loaded;
            ASSERT_NE (loaded.instance, nullptr);

            for (int round = 0; round < 3; ++round)
            {
                auto window = EditorWindow::open (*loaded.instance);
                ASSERT_TRUE (window.wasOk()) << window.getErrorMessage();
                EXPECT_EQ ((*window)->getWidth(), editorWidth);
                EXPECT_EQ ((*window)->getHeight(), editorHeight);
                EXPECT_FALSE ((*window)->canResize());
                (*window)->pump (150);
            }
        }

        TEST (EditorWindow, OpensInAHostWindowAndRunsOnTheHostsRunLoop)
        {
            // What the plug-in logs from loading to unloading: assertions other than the framework's
            // own when it opens views fail the test, and so do leaks.
            CapturedStandardError captured;
            openThreeTimes();
            const auto unexpected = CapturedStandardError::withoutViewOpeningAssertions (captured.release());
            EXPECT_TRUE (unexpected.isEmpty()) << unexpected.joinIntoString ("\n");
        }
    } // namespace
} // namespace hosttest
