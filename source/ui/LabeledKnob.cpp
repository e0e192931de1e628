/*
 * Stacks a caption over a rotary slider and ties the slider to one parameter of the plug-in's
 * state.
 */
#include "LabeledKnob.h"

#include "Theme.h"

namespace vyx::ui
{
    LabeledKnob::LabeledKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& captionText)
    {
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 72, 16);
        addAndMakeVisible (slider);

        caption.setText (captionText, juce::dontSendNotification);
        caption.setJustificationType (juce::Justification::centred);
        // Called directly so that the caption has its font and colour from the start, before any
        // change of look and feel.
        lookAndFeelChanged();
        addAndMakeVisible (caption);

        // Attaching sets the slider's range and value from the parameter.
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterId, slider);
    }

    LabeledKnob::~LabeledKnob() = default;

    //==============================================================================
    void LabeledKnob::lookAndFeelChanged()
    {
        const auto& theme = mutableTheme();
        caption.setFont (monoFont (theme.labelSize, true));
        caption.setColour (juce::Label::textColourId, theme.textMuted);
    }

    void LabeledKnob::resized()
    {
        // A knob 80 pixels high gives the slider 64; one of 16 or less leaves it none.
        const auto captionHeight = juce::jmin (16, getHeight());
        caption.setBounds (0, 0, getWidth(), captionHeight);
        slider.setBounds (0, captionHeight, getWidth(), getHeight() - captionHeight);
    }
}
