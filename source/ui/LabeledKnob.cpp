#include "LabeledKnob.h"

#include "Theme.h"

namespace vyx::ui
{
    namespace
    {
        /** A knob as a screen reader reads it: a slider named after its parameter, whose value is
            the parameter's text ("5.00 Hz"); setting it, and stepping it by the range's interval
            (the fine step) as the platforms' increment and decrement do, is one gesture each. */
        class KnobAccessibilityHandler final : public juce::AccessibilityHandler
        {
        public:
            explicit KnobAccessibilityHandler (LabeledKnob::Knob& knobToWrap)
                : AccessibilityHandler (knobToWrap, juce::AccessibilityRole::slider, juce::AccessibilityActions {},
                                        Interfaces { std::make_unique<ValueInterface> (knobToWrap) })
            {
            }

        private:
            class ValueInterface final : public juce::AccessibilityValueInterface
            {
            public:
                explicit ValueInterface (LabeledKnob::Knob& knobToWrap)
                    : knob (knobToWrap)
                {
                }

                bool isReadOnly() const override
                {
                    return false;
                }

                double getCurrentValue() const override
                {
                    return knob.getValue();
                }

                void setValue (double newValue) override
                {
                    const juce::Slider::ScopedDragNotification gesture (knob);
                    knob.setValue (newValue, juce::sendNotificationSync);
                }

                juce::String getCurrentValueAsString() const override
                {
                    return knob.getTextFromValue (knob.getValue());
                }

                void setValueAsString (const juce::String& newValue) override
                {
                    setValue (knob.getValueFromText (newValue));
                }

                AccessibleValueRange getRange() const override
                {
                    return { { knob.getMinimum(), knob.getMaximum() }, knob.getFineStep() };
                }

            private:
                LabeledKnob::Knob& knob;

                JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueInterface)
            };

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobAccessibilityHandler)
        };
    }

    //==============================================================================
    double LabeledKnob::Knob::getFineStep() const
    {
        const auto length = getMaximum() - getMinimum();

        if (length <= 0.0)
            return getInterval();

        return juce::jmax (getInterval(), std::pow (10.0, std::floor (std::log10 (length / 100.0))));
    }

    bool LabeledKnob::Knob::keyPressed (const juce::KeyPress& key)
    {
        // Keys with a modifier, and keys the knob has no use for, are left to the host.
        if (key.getModifiers().isAnyModifierKeyDown())
            return false;

        const auto code = key.getKeyCode();
        const auto step = getFineStep();
        auto target = getValue();

        if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
            target += step;
        else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
            target -= step;
        else if (code == juce::KeyPress::pageUpKey)
            target += 10.0 * step;
        else if (code == juce::KeyPress::pageDownKey)
            target -= 10.0 * step;
        else if (code == juce::KeyPress::homeKey)
            target = getMinimum();
        else if (code == juce::KeyPress::endKey)
            target = getMaximum();
        else
            return false;

        changeAsOneGesture (juce::jlimit (getMinimum(), getMaximum(), target));
        return true;
    }

    void LabeledKnob::Knob::childrenChanged()
    {
        // The value box says again what the knob says: a screen reader meets the knob alone.
        for (auto* child : getChildren())
            child->setAccessible (false);

        Slider::childrenChanged();
    }

    std::unique_ptr<juce::AccessibilityHandler> LabeledKnob::Knob::createAccessibilityHandler()
    {
        return std::make_unique<KnobAccessibilityHandler> (*this);
    }

    void LabeledKnob::Knob::changeAsOneGesture (double newValue)
    {
        // At an end already: no gesture without a change.
        if (juce::exactlyEqual (getNormalisableRange().snapToLegalValue (newValue), getValue()))
            return;

        const ScopedDragNotification gesture (*this);
        setValue (newValue, juce::sendNotificationSync);
    }

    //==============================================================================
    LabeledKnob::LabeledKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& captionText)
    {
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 72, 16);
        slider.setWantsKeyboardFocus (true);
        // Tab goes from knob to knob: past the value box, which the mouse edits.
        slider.setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
        addAndMakeVisible (slider);

        caption.setText (captionText, juce::dontSendNotification);
        caption.setJustificationType (juce::Justification::centred);
        // The knob carries the parameter's name: the caption would only say it again.
        caption.setAccessible (false);
        lookAndFeelChanged();
        addAndMakeVisible (caption);

        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterId, slider);

        if (auto* parameter = state.getParameter (parameterId))
            slider.setTitle (parameter->getName (64));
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

    std::unique_ptr<juce::AccessibilityHandler> LabeledKnob::createAccessibilityHandler()
    {
        // Only a frame round the knob: a screen reader meets the knob itself.
        return createIgnoredAccessibilityHandler (*this);
    }
}
