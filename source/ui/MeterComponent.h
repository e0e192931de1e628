#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace vyx::ui
{
    /** A vertical peak meter on a 60 dB scale that polls a level written by the
        audio thread, rises at once and falls back smoothly.

        A screen reader finds it as a read-only progress bar whose value is the shown level in
        dB, read when the user comes to it: the meter tells it of no change, so as not to talk
        over the music thirty times a second, and takes no keyboard focus. */
    class MeterComponent final : public juce::Component, private juce::Timer
    {
    public:
        /** Shows levels[levelIndex]; the levels must outlive the meter. */
        MeterComponent (const std::atomic<float>* levels, int levelIndex, juce::String label);
        ~MeterComponent() override;

        //==============================================================================
        void paint (juce::Graphics& g) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

        //==============================================================================
        /** The shown level, 0 (-60 dBFS or less) to 1 (0 dBFS or more). */
        float getDisplayLevel() const noexcept
        {
            return displayLevel;
        }

        /** The shown level as a screen reader reads it: "-6.0 dB", or "below -60 dB". */
        juce::String getDisplayLevelText() const;

    private:
        //==============================================================================
        void timerCallback() override;

        const std::atomic<float>* levels;
        int levelIndex;
        juce::String label;
        float displayLevel = 0.0f;

        friend struct MeterTestAccess;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterComponent)
    };
}
