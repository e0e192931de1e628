#pragma once

#include "Expected.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vyx::host
{
    /** Audio with its sample rate. */
    struct Audio
    {
        juce::AudioBuffer<float> buffer;
        double sampleRate = 0.0;
    };

    /** The peak and RMS level of audio seen block by block, over all channels. */
    class LevelMeter final
    {
    public:
        void add (const juce::AudioBuffer<float>&, int numSamples);

        float getPeak() const noexcept
        {
            return peak;
        }

        float getRms() const noexcept;

    private:
        float peak = 0.0f;
        double sumOfSquares = 0.0;
        juce::int64 count = 0;
    };

    /** A generated stereo test signal: "sine:FREQ" (amplitude 0.5), "noise" (uniform, amplitude
        0.5, fixed seed) or "impulse" (1.0 at the first sample). */
    Expected<Audio> generateSignal (const juce::String& description, double seconds, double sampleRate);

    /** The same value on every channel and sample, e.g. 1.0 to read a plug-in's gain. */
    Audio makeConstant (float value, int numChannels, double seconds, double sampleRate);

    /** The largest magnitude over all channels. */
    float getPeak (const juce::AudioBuffer<float>&);

    /** The RMS level over all channels together. */
    float getRms (const juce::AudioBuffer<float>&);

    /** "0.500000 (-6.02 dBFS)" */
    juce::String describePeak (float peak);
} // namespace vyx::host
