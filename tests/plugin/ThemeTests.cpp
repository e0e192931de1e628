// The theme: the Obsidian values, one shared instance, and the font factories.
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

TEST (Theme, ObsidianValuesAndOneSharedInstance)
{
    // Compares addresses, so an accessor that handed out a fresh copy per call would fail even
    // with equal values.
    EXPECT_EQ (&vyx::ui::mutableTheme(), &vyx::ui::mutableTheme());

    const auto obsidian = vyx::ui::obsidianTheme();
    // A byte comparison covers the whole struct at once, but it needs a Theme without padding, and
    // it holds only while nothing earlier in the same process has changed the shared instance.
    EXPECT_EQ (std::memcmp (&vyx::ui::mutableTheme(), &obsidian, sizeof (vyx::ui::Theme)), 0);

    const auto& t = obsidian;
    const std::pair<juce::Colour, juce::uint32> colours[] {
        { t.background, 0xff0c0c0e },
        { t.panel, 0xff141417 },
        { t.raised, 0xff1a1a1e },
        { t.track, 0xff26262b },
        { t.outline, 0xff34343b },
        { t.accent, 0xffe8b24c },
        { t.accentBright, 0xfff3d38a },
        { t.accentDim, 0xffc9922f },
        { t.ember, 0xff8a2f1c },
        { t.secondary, 0xff37b9a8 },
        { t.secondaryBright, 0xff7fe6d6 },
        { t.text, 0xffeceae6 },
        { t.textMuted, 0xffa6988a },
        { t.textDim, 0xff6f6357 },
        { t.danger, 0xffff5c4d },
        { t.success, 0xff8fcb6e },
    };

    for (const auto& [colour, argb] : colours)
        EXPECT_EQ (colour.getARGB(), argb);

    const float metrics[] { t.radius, t.knobArcRatio, t.spacing, t.titleSize, t.headingSize, t.labelSize, t.bodySize, t.smallSize };
    const float expected[] { 12.0f, 0.16f, 6.0f, 22.0f, 15.0f, 12.0f, 11.0f, 10.0f };
    // The index is printed on failure, since the two arrays are matched by position alone.
    for (size_t i = 0; i < std::size (metrics); ++i)
        EXPECT_EQ (metrics[i], expected[i]) << i;

    // Sixteen colours and eight floats at four bytes each make 96 bytes. A member added to Theme
    // breaks this line, a reminder to extend the tables above.
    EXPECT_EQ (sizeof (vyx::ui::Theme), 24u * 4u);
}

TEST (Theme, Fonts)
{
    const auto mono = vyx::ui::monoFont (12.5f, true);
    EXPECT_EQ (mono.getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
    EXPECT_FLOAT_EQ (mono.getHeight(), 12.5f);
    EXPECT_EQ (mono.getTypefaceStyle(), "Bold");

    // Bold is checked both ways, so a factory that ignored its flag could not pass.
    EXPECT_TRUE (vyx::ui::sansFont (22.0f, true).isBold());
    EXPECT_FALSE (vyx::ui::sansFont (11.0f, false).isBold());
    EXPECT_FLOAT_EQ (vyx::ui::sansFont (11.0f, false).getHeight(), 11.0f);
}
