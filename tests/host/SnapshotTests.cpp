// The editor as a host shows it: its VST3 view in a window, captured to a PNG.

#include "HostTestHelpers.h"
#include "Snapshot.h"

namespace hosttest
{
    namespace
    {
        TEST (EditorSnapshot, FixedSizeViewWithTheEditorsBackground)
        {
            juce::TemporaryFile png (".png");

            juce::ChildProcess process;
            ASSERT_TRUE (process.start (juce::StringArray { VYX_TEST_HOST_TOOL, "snapshot", bundle().getFullPathName(), png.getFile().getFullPathName() },
                                        juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));

            const auto output = process.readAllProcessOutput();
            ASSERT_TRUE (process.waitForProcessToFinish (60000)) << output;
            ASSERT_EQ (process.getExitCode(), 0u) << output;

            const auto image = juce::ImageFileFormat::loadFrom (png.getFile());
            ASSERT_TRUE (image.isValid());
            EXPECT_EQ (image.getWidth(), expectedEditorWidth);
            EXPECT_EQ (image.getHeight(), expectedEditorHeight);
            EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xff0c0c0eu);

            // The amber glow behind the knobs, and meters that moved with the audio: the
            // input's 0.8 peak lights IN in the danger colour, OUT shows a bar over its track.
            const auto background = juce::Colour (0xff0c0c0e);
            const auto accent = juce::Colour (0xffe8b24c);
            const auto track = juce::Colour (0xff26262b);
            const auto danger = juce::Colour (0xffff5c4d);

            auto near = [] (juce::Colour a, juce::Colour b)
            {
                return std::abs (a.getRed() - b.getRed()) <= 3 && std::abs (a.getGreen() - b.getGreen()) <= 3 && std::abs (a.getBlue() - b.getBlue()) <= 3;
            };

            EXPECT_TRUE (near (image.getPixelAt (265, 150), background.overlaidWith (accent.withAlpha ((juce::uint8) 0x1f))))
                << image.getPixelAt (265, 150).toDisplayString (true);
            EXPECT_TRUE (near (image.getPixelAt (458, 340), danger)) << image.getPixelAt (458, 340).toDisplayString (true);
            EXPECT_FALSE (near (image.getPixelAt (490, 340), track)) << image.getPixelAt (490, 340).toDisplayString (true);
            EXPECT_FALSE (near (image.getPixelAt (490, 340), background));
        }
    } // namespace
} // namespace hosttest
