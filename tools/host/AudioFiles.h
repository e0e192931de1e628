#pragma once

#include "Expected.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace vyx::host
{
    /** Audio with its sample rate. */
    struct Audio
    {
        juce::AudioBuffer<float> buffer;
        double sampleRate = 0.0;
    };

    /** The kinds of file render writes, chosen by the file's extension. */
    struct OutputFormat
    {
        juce::String extension; // ".wav"
        juce::String description; // "32-bit float WAV"
        int bitsPerSample = 0;
    };

    /** The formats render reads (by their content) and writes (by the output's extension). */
    juce::StringArray getReadableFormatNames();
    juce::StringArray getWritableExtensions();

    /** The format a file's extension asks for: .wav (32-bit float), .aif or .aiff (24-bit) or
        .flac (24-bit). Fails, before anything is rendered, for any other extension. */
    Expected<OutputFormat> findOutputFormat (const juce::File&);

    /** Reads a WAV, AIFF, FLAC, Ogg Vorbis or MP3 file at its own sample rate and channel count. */
    Expected<Audio> readAudioFile (const juce::File&);

    /** Writes the audio in the format its extension names (see findOutputFormat), keeping its
        sample rate and channel count. The data goes to a temporary file next to the target,
        which replaces the target only once it is complete and reads back whole. */
    Status writeAudioFile (const juce::File&, const Audio&);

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
