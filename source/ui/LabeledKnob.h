#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vyx::ui
{
    /** A caption over a rotary knob with an editable value box, bound to one parameter.

        The knob takes keyboard focus: the arrow keys move it by a fine step, Page Up and Page
        Down by ten of them, Home and End to its ends, each change one gesture to the host. A
        screen reader reads it as a slider named after the parameter, with the parameter's own
        text for its value. */
    class LabeledKnob final : public juce::Component
    {
    public:
        LabeledKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& captionText);
        ~LabeledKnob() override;

        //==============================================================================
        void lookAndFeelChanged() override;
        void resized() override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

        //==============================================================================
        /** The slider of the knob, which takes the keys and speaks for it. */
        class Knob final : public juce::Slider
        {
        public:
            Knob() = default;

            /** The keys' fine step: a round number near a hundredth of the range, never less
                than the range's own interval. */
            double getFineStep() const;

            //==============================================================================
            bool keyPressed (const juce::KeyPress& key) override;
            void childrenChanged() override;
            std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

        private:
            /** Moves to a new value as one gesture, as a drag does. */
            void changeAsOneGesture (double newValue);

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
        };

    private:
        //==============================================================================
        Knob slider;
        juce::Label caption;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment; // last: goes first

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabeledKnob)
    };
}
