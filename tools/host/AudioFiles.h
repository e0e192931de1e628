#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

namespace vyx::host
{
    /** Audio with its sample rate. */
    struct Audio
    {
        juce::AudioBuffer<float> buffer;
        double sampleRate = 0.0;
    };

    /** Reads a WAV or AIFF file; sets the error if it cannot be read. */
    std::optional<Audio> readAudioFile (const juce::File&, juce::String& error);

    /** Writes a 32-bit float WAV. The data goes to a temporary file next to the target, which is
        renamed over the target only once it is complete: a failure leaves an existing file as it
        was. */
    bool writeFloatWav (const juce::File&, const Audio&, juce::String& error);

    /** A generated stereo test signal: "sine:FREQ" (amplitude 0.5), "noise" (uniform, amplitude
        0.5, fixed seed) or "impulse" (1.0 at the first sample). */
    std::optional<Audio> generateSignal (const juce::String& description, double seconds, double sampleRate, juce::String& error);

    /** The largest magnitude over all channels. */
    float getPeak (const juce::AudioBuffer<float>&);

    /** The RMS level over all channels together. */
    float getRms (const juce::AudioBuffer<float>&);

    /** "0.500000 (-6.02 dBFS)" */
    juce::String describePeak (float peak);
} // namespace vyx::host
