#include "MeterComponent.h"

#include "Theme.h"

#include <cmath>

namespace vyx::ui
{
    MeterComponent::MeterComponent (const std::atomic<float>* levelsToShow, int index, juce::String labelText)
        : levels (levelsToShow), levelIndex (index), label (std::move (labelText))
    {
        startTimer (33);
    }

    MeterComponent::~MeterComponent()
    {
        stopTimer();
    }

    //==============================================================================
    void MeterComponent::paint (juce::Graphics& g)
    {
        const auto& theme = mutableTheme();
        const auto width = getWidth();
        const auto height = getHeight();

        const auto labelHeight = juce::jmin (15, height);
        g.setColour (theme.textDim);
        g.setFont (monoFont (theme.smallSize, true));
        g.drawText (label, 0, height - labelHeight, width, labelHeight, juce::Justification::centred, true);

        const auto barWidth = (float) juce::jmax (0, width - 4);
        const auto barHeight = (float) juce::jmax (0, height - labelHeight - 4);

        g.setColour (theme.track);
        g.fillRoundedRectangle (2.0f, 2.0f, barWidth, barHeight, 3.0f);

        const auto bottom = 2.0f + barHeight;
        const auto top = bottom - displayLevel * barHeight;

        if (displayLevel > 0.92f)
            g.setColour (theme.danger);
        else
            g.setColour (levelIndex == 0 ? theme.secondary : theme.accent);

        g.fillRoundedRectangle (2.0f, top, barWidth, juce::jmax (0.0f, bottom - top), 3.0f);
    }

    //==============================================================================
    void MeterComponent::timerCallback()
    {
        const auto level = levels[levelIndex].load (std::memory_order_relaxed);

        // Zero, negative and NaN all read as silence.
        auto target = level > 0.0f ? (juce::jmax (20.0f * std::log10 (level), -60.0f) + 60.0f) / 60.0f : 0.0f;
        target = juce::jlimit (0.0f, 1.0f, target);

        if (target > displayLevel)
            displayLevel = target;
        else
            displayLevel += (target - displayLevel) * 0.2f;

        repaint();
    }
}
