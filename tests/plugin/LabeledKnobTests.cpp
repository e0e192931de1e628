// The labelled knob: its caption and slider, and the parameter's texts in its value box.
#include "ComponentPictures.h"
#include "TestHelpers.h"
#include "ui/LabeledKnob.h"

using test::theme;

TEST (LabeledKnob, CaptionAndSliderSplit)
{
    // The processor is declared first so that it outlives the knob, which works on its apvts.
    TremoloProcessor processor;
    vyx::ui::LabeledKnob knob (processor.apvts, "depth", "DEPTH");

    // The caption takes up to 16 px from the top and the slider gets the rest: 286 gives 16 and
    // 270, 17 leaves the slider 1 px, and from 16 down it gets zero height, not a negative one.
    const struct
    {
        int height, captionHeight;
    } cases[] { { 286, 16 }, { 17, 16 }, { 16, 16 }, { 5, 5 }, { 0, 0 } };

    for (const auto& c : cases)
    {
        knob.setSize (120, c.height);
        auto& slider = *knob.getChildComponent (0);
        auto& caption = *knob.getChildComponent (1);
        EXPECT_EQ (caption.getBounds(), juce::Rectangle<int> (0, 0, 120, c.captionHeight)) << c.height;
        EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (0, c.captionHeight, 120, c.height - c.captionHeight)) << c.height;
    }

    auto& caption = dynamic_cast<juce::Label&> (*knob.getChildComponent (1));
    EXPECT_EQ (caption.getText(), "DEPTH");
    EXPECT_EQ (caption.findColour (juce::Label::textColourId), theme.textMuted);
    EXPECT_FLOAT_EQ (caption.getFont().getHeight(), theme.labelSize);

    // The value box talks in the parameter's own texts, both ways.
    auto& slider = dynamic_cast<juce::Slider&> (*knob.getChildComponent (0));
    EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "60%");
    // Sent synchronously, so the parameter holds the new value by the next line without a message
    // loop; the half percent must survive the parsing.
    slider.setValue (slider.getValueFromText ("42.5%"), juce::sendNotificationSync);
    EXPECT_NEAR (test::getParameter (processor, "depth"), 42.5f, 1.0e-4f);
}
