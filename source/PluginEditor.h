#pragma once

#include "PluginProcessor.h"
#include "ui/LabeledKnob.h"
#include "ui/MeterComponent.h"
#include "ui/Theme.h"
#include "ui/VyxLookAndFeel.h"

#include <array>

/** The fixed 530 x 400 window: header with preset selector and bypass, three
    knobs, and the input and output meters. Every control is named for a screen
    reader, and Tab visits them in the order they stand; the focused one has a
    ring in the accent once the keyboard has moved the focus. */
class TremoloEditor final : public juce::AudioProcessorEditor, private juce::FocusChangeListener
{
public:
    explicit TremoloEditor (TremoloProcessor& processorToEdit);
    ~TremoloEditor() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void parentHierarchyChanged() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    //==============================================================================
    void globalFocusChanged (juce::Component* focusedComponent) override;

    /** The controls in the order the Tab key visits them, with the component each one's focus
        ring goes round. */
    std::array<juce::Component*, 5> getFocusOrder() noexcept;

    void paintBackground (juce::Graphics& g, const vyx::ui::Theme& theme);
    const juce::Image& getBackground (const vyx::ui::Theme& theme, float scale);

    // Declaration order is construction order: the look-and-feel outlives every
    // child, and the bypass attachment goes before its button.
    TremoloProcessor& proc;
    vyx::ui::VyxLookAndFeel lnf;
    std::array<std::unique_ptr<vyx::ui::LabeledKnob>, 3> knobs;
    juce::ComboBox presetBox;
    juce::TextButton bypassButton { "BYPASS" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;
    vyx::ui::MeterComponent inMeter { &proc.levels[0], 0, "IN" };
    vyx::ui::MeterComponent outMeter { &proc.levels[0], 1, "OUT" };

    // The background's fill and glow in device pixels, and what they were drawn from.
    struct BackgroundKey
    {
        juce::Colour fill, glow;
        int width = 0, height = 0;
        float scale = 0.0f;

        bool operator== (const BackgroundKey& other) const noexcept
        {
            return fill == other.fill && glow == other.glow && width == other.width && height == other.height && juce::exactlyEqual (scale, other.scale);
        }
    };

    juce::Image background;
    BackgroundKey backgroundKey;

    // Whether the focused control shows it: from the Tab key on, until a click, so that the
    // focus a window gives its first control, or a click, leaves the look as it is.
    bool showsFocus = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TremoloEditor)
};
