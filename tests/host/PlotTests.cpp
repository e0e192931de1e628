// `vyx-host plot`: the gains the plug-in applies, drawn where the tremolo's formula puts them.

#include "HostTestHelpers.h"
#include "Plot.h"

namespace hosttest
{
    namespace
    {
        constexpr double plotSampleRate = 48000.0;

        struct Settings
        {
            double rate, depth, stereo;
        };

        /** gain = 1 - depth/100 (0.5 + 0.5 sin (2 pi phase)), the phase starting at 0 and advancing
            rate/sampleRate per sample, the right channel's ahead by stereo/100 of half a cycle. */
        double expectedGain (const Settings& s, int channel, double time)
        {
            const auto sample = juce::roundToInt (time * plotSampleRate);
            const auto phase = std::fmod (sample * s.rate / plotSampleRate + (channel == 1 ? s.stereo / 100.0 * 0.5 : 0.0), 1.0);
            return 1.0 - s.depth / 100.0 * (0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * phase));
        }

        bool isColour (juce::Colour pixel, juce::Colour colour)
        {
            return std::abs (pixel.getRed() - colour.getRed()) <= 48 && std::abs (pixel.getGreen() - colour.getGreen()) <= 48 && std::abs (pixel.getBlue() - colour.getBlue()) <= 48;
        }

        TEST (HostPlot, GainCurvesWhereTheFormulaPutsThem)
        {
            struct Case
            {
                const char* arguments;
                Settings settings;
                double seconds;
                const char* title;
            };

            const Case cases[] = {
                { "--set rate=1 --set depth=100 --set stereo=100", { 1.0, 100.0, 100.0 }, 2.0, "VYX TREMOLO (Rate 1.00 Hz, Depth 100%, Stereo 100%, Bypass Off)" },
                { "--program Choppy --seconds 1", { 8.0, 90.0, 0.0 }, 1.0, "VYX TREMOLO: Choppy (Rate 8.00 Hz, Depth 90%, Stereo 0%, Bypass Off)" },
                { "--program Auto-Pan --set stereo=50 --seconds 3", { 2.0, 80.0, 50.0 }, 3.0, "VYX TREMOLO: Auto-Pan (Rate 2.00 Hz, Depth 80%, Stereo 50%, Bypass Off)" },
            };

            for (const auto& c : cases)
            {
                SCOPED_TRACE (c.arguments);
                const juce::TemporaryFile png (".png");

                juce::StringArray args { "plot", bundle().getFullPathName(), png.getFile().getFullPathName() };
                args.addTokens (c.arguments, " ", "");
                const auto result = runHost (args);
                ASSERT_EQ (result.exitCode, 0) << result.output;
                EXPECT_TRUE (result.output.contains ("plot: " + juce::String (c.title))) << result.output;

                const auto image = juce::ImageFileFormat::loadFrom (png.getFile());
                ASSERT_EQ (image.getWidth(), PlotLayout::width);
                ASSERT_EQ (image.getHeight(), PlotLayout::height);

                PlotLayout layout;
                layout.seconds = c.seconds;
                const auto& area = layout.area;

                const auto yAt = [&] (int channel, int column)
                {
                    return layout.toPixel (0.0, expectedGain (c.settings, channel, layout.timeAtColumn (column))).y;
                };

                // Every 7th column: each curve is drawn at its gain, and nowhere else in the column.
                for (int column = 3; column < area.getWidth() - 3; column += 7)
                {
                    const auto x = area.getX() + column;

                    for (int channel : { 0, 1 })
                    {
                        const auto colour = channel == 0 ? plotColours::left : plotColours::right;
                        const auto y = yAt (channel, column);
                        const auto otherY = yAt (1 - channel, column);
                        const auto halfWidth = channel == 0 ? 2.0f : 1.0f; // the left is drawn wider, under the right
                        SCOPED_TRACE ("channel " + std::to_string (channel) + " at x " + std::to_string (x) + ", expected y " + std::to_string (y));

                        // Where the right lies over the left, only the left's edges show.
                        if (channel == 1 || std::abs (y - otherY) > 5.0f)
                        {
                            bool found = false;

                            for (auto row = juce::roundToInt (y) - 2; row <= juce::roundToInt (y) + 2; ++row)
                                found = found || isColour (image.getPixelAt (x, row), colour);

                            EXPECT_TRUE (found) << image.getPixelAt (x, juce::roundToInt (y)).toDisplayString (true);
                        }

                        // A stroke reaches its half width to either side, so where the curve is
                        // steep the column shows the gains of its neighbours that far away.
                        auto low = y, high = y;

                        for (auto near = column - (int) halfWidth - 1; near <= column + (int) halfWidth + 1; ++near)
                        {
                            low = juce::jmin (low, yAt (channel, near));
                            high = juce::jmax (high, yAt (channel, near));
                        }

                        low -= halfWidth + 1.5f;
                        high += halfWidth + 1.5f;

                        for (auto row = area.getY(); row < area.getBottom(); ++row)
                        {
                            if (isColour (image.getPixelAt (x, row), colour))
                            {
                                ASSERT_TRUE (row >= low && row <= high) << "stray curve pixel at row " << row;
                            }
                        }
                    }
                }
            }
        }
    } // namespace
} // namespace hosttest
