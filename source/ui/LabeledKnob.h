#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vyx::ui
{
    /** A caption over a rotary knob with an editable value box, bound to one parameter. */
    class LabeledKnob final : public juce::Component
    {
    public:
        LabeledKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& captionText);
        ~LabeledKnob() override;

        //==============================================================================
        void lookAndFeelChanged() override;
        void resized() override;

    private:
        //==============================================================================
        juce::Slider slider;
        juce::Label caption;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment; // last: goes first

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabeledKnob)
    };
}
