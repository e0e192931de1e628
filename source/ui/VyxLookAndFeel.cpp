/*
 * Recolours JUCE's standard widgets from the shared theme and paints rotary sliders as a glowing
 * arc around a disc with a pointer. The constructor copies theme colours into JUCE's colour ids
 * once, so a theme changed afterwards does not reach those ids, while drawRotarySlider reads
 * mutableTheme() on each call and follows the change.
 */
#include "VyxLookAndFeel.h"

#include "Theme.h"

namespace vyx::ui
{
    // The base class has already filled in its own dark scheme, so an id not set here keeps JUCE's
    // default.
    VyxLookAndFeel::VyxLookAndFeel()
    {
        const auto& theme = mutableTheme();

        setColour (juce::ResizableWindow::backgroundColourId, theme.background);
        setColour (juce::Slider::textBoxTextColourId, theme.text);
        setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        setColour (juce::Label::textColourId, theme.text);
        setColour (juce::ComboBox::backgroundColourId, theme.background);
        setColour (juce::ComboBox::textColourId, theme.text);
        setColour (juce::ComboBox::outlineColourId, theme.outline);
        setColour (juce::ComboBox::arrowColourId, theme.accent);
        setColour (juce::PopupMenu::backgroundColourId, theme.panel);
        // The cast picks the overload that takes a byte, where 0x40 is 64 of 255, about a quarter
        // opaque; the float overload expects 0 to 1.
        setColour (juce::PopupMenu::highlightedBackgroundColourId, theme.accent.withAlpha ((juce::uint8) 0x40));
        setColour (juce::TextButton::buttonColourId, theme.panel);
        setColour (juce::TextButton::buttonOnColourId, theme.accent);
        setColour (juce::TextButton::textColourOffId, theme.textMuted);
        setColour (juce::TextButton::textColourOnId, theme.background);
    }

    VyxLookAndFeel::~VyxLookAndFeel() = default;

    //==============================================================================
    void VyxLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                           juce::Slider&)
    {
        // The knob ignores the slider's state and colour ids: it always looks the same.
        const auto& theme = mutableTheme();

        const auto area = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (6.0f);
        const auto radius = juce::jmin (area.getWidth(), area.getHeight()) * 0.5f;
        const auto centre = area.getCentre();
        const auto thickness = radius * theme.knobArcRatio;
        // A stroke spreads evenly to both sides of its path, so the path lies half a thickness
        // inside for the arc's outer edge to meet radius.
        const auto arcRadius = radius - thickness * 0.5f;
        const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

        auto arc = [&] (float toAngle)
        {
            juce::Path path;
            path.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, rotaryStartAngle, toAngle, true);
            return path;
        };

        auto stroke = [] (float strokeThickness)
        {
            return juce::PathStrokeType (strokeThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        };

        g.setColour (theme.track);
        g.strokePath (arc (rotaryEndAngle), stroke (thickness));

        const auto value = arc (angle);
        g.setColour (theme.accent.withAlpha ((juce::uint8) 0x40));
        g.strokePath (value, stroke (thickness * 2.0f));
        g.setColour (theme.accent);
        g.strokePath (value, stroke (thickness));

        // The glow reaches inward to radius - 1.5 * thickness, so 1.7 leaves a gap of 0.2 *
        // thickness. With radius 94 and thickness 15.04 the glow ends at 71.44 and the disc at
        // 68.43.
        const auto discRadius = radius - 1.7f * thickness;
        const auto disc = juce::Rectangle<float> (centre.x - discRadius, centre.y - discRadius, discRadius * 2.0f, discRadius * 2.0f);
        g.setColour (theme.raised.brighter (0.1f));
        g.fillEllipse (disc);
        g.setColour (theme.outline);
        g.drawEllipse (disc, 1.0f);

        const auto pointerLength = 0.88f * discRadius;
        juce::Path pointer;
        // Built around the origin and pointing up, since angle 0 is 12 o'clock. The rotation has
        // to come before the move to the centre, or the pointer would swing about the image's
        // corner.
        pointer.addRoundedRectangle (-0.32f * thickness, -pointerLength, 0.64f * thickness, 0.55f * pointerLength, 0.32f * thickness);
        g.setColour (theme.accentBright);
        g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (centre.x, centre.y));
    }
}
