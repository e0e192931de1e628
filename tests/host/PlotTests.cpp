// `vyx-host plot`: the gains the plug-in applies, drawn where the tremolo's formula puts them.

#include "HostTestHelpers.h"
#include "Plot.h"

#include <optional>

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

        /** Where the picture puts time and gain, read off the picture itself as a reader would:
            the frame drawn around the curves spans time 0 to the plot's length across and gain 1
            to 0 down, just inside its one-pixel lines. */
        struct Axes
        {
            juce::Rectangle<int> area;
            double seconds = 0.0;

            float yOf (double gain) const
            {
                return (float) (area.getY() + (1.0 - gain) * area.getHeight());
            }

            double timeAtColumn (int column) const
            {
                return (column + 0.5) / area.getWidth() * seconds;
            }

            static std::optional<Axes> find (const juce::Image& image, double seconds)
            {
                // The frame is the only thing drawn in its colour: its outermost pixels.
                int left = image.getWidth(), right = -1, top = image.getHeight(), bottom = -1;

                for (int y = 0; y < image.getHeight(); ++y)
                {
                    for (int x = 0; x < image.getWidth(); ++x)
                    {
                        if (image.getPixelAt (x, y) == plotColours::axes)
                        {
                            left = juce::jmin (left, x);
                            right = juce::jmax (right, x);
                            top = juce::jmin (top, y);
                            bottom = juce::jmax (bottom, y);
                        }
                    }
                }

                if (right <= left + 2 || bottom <= top + 2)
                    return {};

                return Axes { { left + 1, top + 1, right - left - 1, bottom - top - 1 }, seconds };
            }
        };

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
                ASSERT_EQ (image.getWidth(), 800);
                ASSERT_EQ (image.getHeight(), 320);

                const auto axes = Axes::find (image, c.seconds);
                ASSERT_TRUE (axes.has_value()) << "no frame around the curves";
                const auto& area = axes->area;
                EXPECT_GT (area.getWidth(), image.getWidth() / 2);
                EXPECT_GT (area.getHeight(), image.getHeight() / 2);

                const auto yAt = [&] (int channel, int column)
                {
                    return axes->yOf (expectedGain (c.settings, channel, axes->timeAtColumn (column)));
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
                                ASSERT_TRUE ((float) row >= low && (float) row <= high) << "stray curve pixel at row " << row;
                            }
                        }
                    }
                }
            }
        }

        /** How many pixels of two pictures of one size differ, in any channel. */
        int differingPixels (const juce::Image& a, const juce::Image& b)
        {
            int count = 0;

            for (int y = 0; y < a.getHeight(); ++y)
                for (int x = 0; x < a.getWidth(); ++x)
                    count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

            return count;
        }

        TEST (HostPlot, PresetCurvesInTheDocs)
        {
            // The README shows each factory program's curves as `plot` draws them; a build does not
            // redraw them, so a change to a program or to the drawing must come with new ones.
            const std::pair<const char*, const char*> programs[] = {
                { "Gentle", "gentle.png" },
                { "Choppy", "choppy.png" },
                { "Auto-Pan", "auto-pan.png" },
                { "Slow", "slow.png" },
                { "Wide Pan", "wide-pan.png" },
            };

            for (const auto& [program, fileName] : programs)
            {
                SCOPED_TRACE (program);
                const auto committed = juce::File (VYX_TEST_DOCS).getChildFile ("presets").getChildFile (fileName);
                const juce::TemporaryFile png (".png");

                const auto result = runHost ({ "plot", bundle().getFullPathName(), png.getFile().getFullPathName(), "--program", program });
                ASSERT_EQ (result.exitCode, 0) << result.output;

                const auto drawn = juce::ImageFileFormat::loadFrom (png.getFile());
                const auto shown = juce::ImageFileFormat::loadFrom (committed);
                ASSERT_TRUE (shown.isValid()) << committed.getFullPathName();
                ASSERT_EQ (shown.getBounds(), drawn.getBounds());
                EXPECT_EQ (differingPixels (shown, drawn), 0)
                    << committed.getFullPathName() << " is not what `vyx-host plot` draws: bash scripts/preset-curves.sh redraws it";
            }
        }
    } // namespace
} // namespace hosttest
