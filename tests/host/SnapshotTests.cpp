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
        }
    } // namespace
} // namespace hosttest
