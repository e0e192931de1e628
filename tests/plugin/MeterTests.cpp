// The level meter: its ballistics, its geometry, and its pixels at every scale.
#include "ComponentPictures.h"

#include <atomic>
#include <limits>
#include <vector>

namespace
{
    using namespace test;
    using vyx::ui::MeterTestAccess;
}

//==============================================================================
TEST (Meter, Ballistics)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    // A level maps to (dB + 60) / 60, held within 0 to 1: 0.5 is -6.02 dB, giving 0.8997, and 0.6
    // is -4.44 dB, giving 0.9260, just over the 0.92 where the bar turns to danger. One tick is
    // enough to rise to full scale, while silence takes a fifth off the display level at each
    // tick: 1, 0.8, 0.64, 0.512. Negative and NaN levels count as silence.
    const struct
    {
        const char* name;
        std::vector<float> levels; // one per tick
        float displayLevel;
        juce::Colour colour;
    } cases[] {
        { "steady half scale", std::vector<float> (60, 0.5f), 0.8997f, theme.accent },
        { "steady 0.6 is hot", std::vector<float> (60, 0.6f), 0.9260f, theme.danger },
        { "full scale", { 1.0f }, 1.0f, theme.danger },
        { "over full scale", { 4.0f }, 1.0f, theme.danger },
        { "one fifth per tick", { 1.0f, 0.0f }, 0.8f, theme.accent },
        { "two ticks", { 1.0f, 0.0f, 0.0f }, 0.64f, theme.accent },
        { "three ticks", { 1.0f, 0.0f, 0.0f, 0.0f }, 0.512f, theme.accent },
        { "zero", { 0.0f }, 0.0f, theme.accent },
        { "negative", { 1.0f, -0.5f }, 0.8f, theme.accent },
        { "not a number", { 1.0f, nan }, 0.8f, theme.accent },
        { "below -60 dB", { 0.0009f }, 0.0f, theme.accent },
        { "exactly -60 dB", std::vector<float> (1, 0.001f), 0.0f, theme.accent },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The meter reads this array at its ticks, so the array must outlive it. Index 1 picks the
        // second entry, the one set below.
        std::atomic<float> levels[2] { 0.0f, 0.0f };
        vyx::ui::MeterComponent meter (levels, 1, "OUT");
        meter.setSize (24, 282);

        for (auto level : c.levels)
        {
            // Store first, then tick: the tick is what takes the level over into the display.
            levels[1] = level;
            MeterTestAccess::tick (meter);
        }

        EXPECT_NEAR (meter.getDisplayLevel(), c.displayLevel, 1.0e-3f);

        // The bar is drawn from the bottom of its area in the meter's colour, or in danger above 0.92.
        if (c.displayLevel > 0.0f)
        {
            // The bar's area ends at 282 - 15 - 2 = 265, so y = 262 is just above its foot and
            // inside any bar of these cases, the shortest being about 0.512 * 263 = 135 px. An
            // empty bar would show the track here, hence the condition.
            EXPECT_TRUE (near (snapshot (meter).getPixelAt (12, 262), c.colour));
        }
    }
}

TEST (Meter, Geometry)
{
    std::atomic<float> levels[2] { 0.5f, 0.0f };
    vyx::ui::MeterComponent meter (levels, 0, "IN");
    meter.setSize (24, 282);
    MeterTestAccess::tick (meter);

    // Track above the bar, the input meter's colour below, the label strip empty but for text.
    const auto image = snapshot (meter);
    // The bar's area is 282 - 15 - 4 = 263 px high and starts at y = 2. At 0.8997 the top is 2 +
    // 263 * 0.1003 = 28.4, rounded to 28; probing 10 px either side keeps clear of the blended
    // edge and the rounded corners.
    const auto barTop = juce::roundToInt (2 + 263 * (1.0f - meter.getDisplayLevel()));
    EXPECT_TRUE (near (image.getPixelAt (12, barTop - 10), theme.track));
    EXPECT_TRUE (near (image.getPixelAt (12, barTop + 10), theme.secondary));
    // Column 0 lies in the 2 px side margin, where the meter paints nothing.
    EXPECT_EQ (image.getPixelAt (0, 100).getAlpha(), 0);
    EXPECT_GT (countPixels (image, { 0, 267, 24, 15 }, theme.textDim), 0);

    // 15 px high or less is all label; 4 px wide or less leaves no bar.
    for (auto size : { juce::Rectangle<int> (0, 0, 24, 15), juce::Rectangle<int> (0, 0, 4, 282), juce::Rectangle<int> (0, 0, 0, 0) })
    {
        meter.setBounds (size);
        // At 0 x 0 there are no pixels to count, so that size only goes through the resizing.
        if (size.isEmpty())
            continue;
        const auto tiny = snapshot (meter);
        EXPECT_EQ (countPixels (tiny, size, theme.track), 0) << size.toString();
        EXPECT_EQ (countPixels (tiny, size, theme.secondary), 0) << size.toString();
    }
}

TEST (Meter, SamePixelsAsPlainRoundedRectangles)
{
    // The meter's label, track and bar, drawn plainly with the theme's values.
    const auto drawPlainly = [] (juce::Graphics& g, int width, int height, float level, juce::Colour barColour)
    {
        // The label keeps its 15 px as long as the height allows; the bar gets what is left.
        const auto labelHeight = juce::jmin (15, height);
        g.setColour (theme.textDim);
        g.setFont (vyx::ui::monoFont (theme.smallSize, true));
        g.drawText ("OUT", 0, height - labelHeight, width, labelHeight, juce::Justification::centred, true);

        // Clamped at zero so that small sizes give an empty rectangle instead of a negative one.
        const auto barWidth = (float) juce::jmax (0, width - 4);
        const auto barHeight = (float) juce::jmax (0, height - labelHeight - 4);
        g.setColour (theme.track);
        g.fillRoundedRectangle (2.0f, 2.0f, barWidth, barHeight, 3.0f);

        // The bar grows upwards from a fixed bottom, so only its top moves with the level.
        const auto bottom = 2.0f + barHeight;
        const auto top = bottom - level * barHeight;
        g.setColour (barColour);
        g.fillRoundedRectangle (2.0f, top, barWidth, juce::jmax (0.0f, bottom - top), 3.0f);
    };

    // Display levels from empty to full, among them bars too short for whole corners.
    std::vector<float> levels { 0.0f, 0.5f / 263.0f, 1.0f / 263.0f, 2.5f / 263.0f, 5.0f / 263.0f, 6.0f / 263.0f, 7.3f / 263.0f, 0.92f, 0.9201f, 1.0f };
    // Steps of 263 / 53 = 4.96 px, so the tops fall on many different fractions of a pixel.
    for (int i = 1; i < 53; ++i)
        levels.push_back ((float) i / 53.0f);

    // The bar spans x = 2 to 22 at a width of 24, so the region 22 wide stops exactly at its right
    // side. "narrow" leaves a bar 1 px wide; "short" leaves 24 - 15 - 4 = 5 px of height, too
    // little for whole corners at any level.
    const struct
    {
        const char* name;
        int width, height;
        Surface surface;
    } cases[] {
        { "alone", 24, 282, {} },
        { "in the window", 24, 282, { 1.0f, { 446, 90 }, {}, juce::Colour (0xff0c0c0e) } },
        { "repainting its top", 24, 282, { 1.0f, { 30, 20 }, { 0, 0, 24, 120 }, juce::Colour (0xff0c0c0e) } },
        { "repainting up to the bar's right side", 24, 282, { 1.0f, { 0, 0 }, { 0, 0, 22, 282 } } },
        { "repainting a piece of the middle", 24, 282, { 1.0f, { 0, 0 }, { 7, 40, 9, 200 } } },
        { "over translucent", 24, 282, { 1.0f, { 3, 1 }, {}, juce::Colour (0x80405060) } },
        { "twice the pixels", 24, 282, { 2.0f, { 446, 90 }, {}, juce::Colour (0xff0c0c0e) } },
        { "one and a half the pixels", 24, 282, { 1.5f, { 45, 9 }, {}, juce::Colour (0xff0c0c0e) } },
        { "narrow", 5, 60, {} },
        { "short", 12, 24, {} },
    };

    std::atomic<float> silence[2] { 0.0f, 0.0f };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        vyx::ui::MeterComponent meter (silence, 1, "OUT");
        meter.setSize (c.width, c.height);
        const juce::Point<int> size (c.width, c.height);

        for (auto level : levels)
        {
            // Set directly, without a tick, so the bar has exactly this height and no ballistics
            // come in.
            MeterTestAccess::setDisplayLevel (meter, level);
            const auto colour = level > 0.92f ? theme.danger : theme.accent;

            const auto drawn = c.surface.paint (size, [&] (juce::Graphics& g)
                                                { meter.paintEntireComponent (g, false); });
            const auto expected = c.surface.paint (size, [&] (juce::Graphics& g)
                                                   { drawPlainly (g, c.width, c.height, level, colour); });

            // An assertion, so the first mismatch ends the test instead of repeating itself over
            // the remaining levels and surfaces.
            ASSERT_TRUE (samePixels (drawn, expected, c.surface.area (size))) << "level " << level;
        }
    }
}
