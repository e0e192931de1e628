/*
 * Declares a look for JUCE widgets: the constructor sets its colours, JUCE calls the knob override
 * whenever a rotary slider using it paints, and the object must outlive the components it is set
 * on.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyx::ui
{
    /** JUCE's dark look recoloured from the theme, with the editor's own knob. */
    class VyxLookAndFeel final : public juce::LookAndFeel_V4
    {
    public:
        VyxLookAndFeel();
        ~VyxLookAndFeel() override;

        //==============================================================================
        void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                               float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                               juce::Slider& slider) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VyxLookAndFeel)
    };
}
