#pragma once

#include "PluginProcessor.h"
#include "ui/LabeledKnob.h"
#include "ui/MeterComponent.h"
#include "ui/VyxLookAndFeel.h"

#include <array>

/** The fixed 530 x 400 window: header with preset selector and bypass, three
    knobs, and the input and output meters. */
class TremoloEditor final : public juce::AudioProcessorEditor
{
public:
    explicit TremoloEditor (TremoloProcessor& processorToEdit);
    ~TremoloEditor() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    //==============================================================================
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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TremoloEditor)
};
