// The look-and-feel: its colours for the framework's widgets, and the knob it draws.
#include "ComponentPictures.h"
#include "ui/VyxLookAndFeel.h"

namespace
{
    using namespace test;

    // Draws one knob onto a clear 200 x 200 image. Angles run clockwise from 12 o'clock, so the
    // travel starts at 1.2 pi, lower left, and ends at 2.8 pi, lower right. Position 0.5 is 2.0
    // pi, straight up; 9 o'clock (1.5 pi) is position 0.1875 and 3 o'clock (2.5 pi) is 0.8125.
    juce::Image drawKnob (juce::Rectangle<int> area, float position, std::function<void (juce::Slider&)> setUp = {})
    {
        vyx::ui::VyxLookAndFeel lnf;
        juce::Slider slider;
        // The default argument is an empty std::function, which would throw if called.
        if (setUp)
            setUp (slider);

        juce::Image image (juce::Image::ARGB, 200, 200, true);
        juce::Graphics g (image);
        const auto pi = juce::MathConstants<float>::pi;
        lnf.drawRotarySlider (g, area.getX(), area.getY(), area.getWidth(), area.getHeight(), position, 1.2f * pi, 2.8f * pi, slider);
        return image;
    }

    // Exact equality, with no tolerance. The bounds come from the first image alone, so both must
    // have the same size, as drawKnob's do.
    bool identical (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }
}

//==============================================================================
TEST (LookAndFeel, ColourIds)
{
    vyx::ui::VyxLookAndFeel lnf;
    // The framework's own colours, to compare with the ids that are left as they were.
    juce::LookAndFeel_V4 defaults;

    // Values are ARGB, alpha first: 0x40e8b24c is the arrow's colour at about a quarter opacity.
    const std::pair<int, juce::uint32> table[] {
        { juce::ResizableWindow::backgroundColourId, 0xff0c0c0e },
        { juce::Slider::textBoxTextColourId, 0xffeceae6 },
        { juce::Slider::textBoxOutlineColourId, 0x00000000 },
        { juce::Label::textColourId, 0xffeceae6 },
        { juce::ComboBox::backgroundColourId, 0xff0c0c0e },
        { juce::ComboBox::textColourId, 0xffeceae6 },
        { juce::ComboBox::outlineColourId, 0xff34343b },
        { juce::ComboBox::arrowColourId, 0xffe8b24c },
        { juce::PopupMenu::backgroundColourId, 0xff141417 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x40e8b24c },
        { juce::TextButton::buttonColourId, 0xff141417 },
        { juce::TextButton::buttonOnColourId, 0xffe8b24c },
        { juce::TextButton::textColourOffId, 0xffa6988a },
        { juce::TextButton::textColourOnId, 0xff0c0c0e },
    };

    for (const auto& [id, argb] : table)
        EXPECT_EQ (lnf.findColour (id).getARGB(), argb) << std::hex << id;

    for (auto id : { juce::Slider::rotarySliderFillColourId, juce::Slider::rotarySliderOutlineColourId, juce::Slider::textBoxBackgroundColourId })
        EXPECT_EQ (lnf.findColour (id), defaults.findColour (id)) << std::hex << id;
}

TEST (LookAndFeel, KnobDrawing)
{
    // Area 200 x 200: radius 94 about (100, 100), arc thickness 15.04, arc radius 86.48, disc radius 68.43.
    const auto area = juce::Rectangle<int> (0, 0, 200, 200);
    // Half of 200 less a 6 px margin gives the radius of 94, and the arc's centre line lies half a
    // thickness further in: 94 - 7.52 = 86.48. The arc so covers 78.96 to 94 px from the centre,
    // and the probes at 14 and 186, 86 px out, land well inside it.
    const auto middle = drawKnob (area, 0.5f);

    EXPECT_TRUE (near (middle.getPixelAt (186, 100), theme.track)); // 3 o'clock: past the value
    EXPECT_TRUE (near (middle.getPixelAt (14, 100), theme.accent)); // 9 o'clock: within the value
    // 97 px from the centre: past the arc's edge at 94, within the halo's at 86.48 + 15.04 =
    // 101.52.
    EXPECT_TRUE (near (middle.getPixelAt (3, 100), theme.accent.withAlpha ((juce::uint8) 0x40), 4)); // its halo, twice as wide
    EXPECT_TRUE (near (middle.getPixelAt (100, 55), theme.accentBright)); // pointer, straight up at mid-range
    EXPECT_TRUE (near (middle.getPixelAt (100, 140), juce::Colour (0xff2e2e32))); // centre disc
    EXPECT_EQ (middle.getPixelAt (3, 3).getAlpha(), 0); // outside the shrunk area

    // At 0 the value arc has no length, so 9 o'clock, lit at mid-range, shows the track.
    const auto start = drawKnob (area, 0.0f);
    EXPECT_TRUE (near (start.getPixelAt (14, 100), theme.track));
    EXPECT_TRUE (near (start.getPixelAt (100, 14), theme.track));

    const auto end = drawKnob (area, 1.0f);
    EXPECT_TRUE (near (end.getPixelAt (186, 100), theme.accent));
    EXPECT_TRUE (near (end.getPixelAt (100, 14), theme.accent));

    // The slider's state and its own colours do not change the knob.
    EXPECT_TRUE (identical (middle, drawKnob (area, 0.5f, [] (auto& s)
                                              { s.setEnabled (false); })));
    EXPECT_TRUE (identical (middle, drawKnob (area, 0.5f, [] (auto& s)
                                              { s.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::red); })));

    // Areas of 12 px or less leave nothing to draw.
    for (auto size : { juce::Rectangle<int> (50, 50, 12, 12), juce::Rectangle<int> (50, 50, 100, 12), juce::Rectangle<int> (50, 50, 3, 150) })
    {
        // Position 0.7 would show both accent and track if anything were drawn; the 6 px margins
        // use up a side of 12.
        const auto tiny = drawKnob (size, 0.7f);
        EXPECT_EQ (countPixels (tiny, { 0, 0, 200, 200 }, theme.accent), 0);
        EXPECT_EQ (countPixels (tiny, { 0, 0, 200, 200 }, theme.track), 0);
    }
}
