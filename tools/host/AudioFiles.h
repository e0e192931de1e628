#pragma once

#include "Expected.h"
#include "Signals.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace vyx::host
{
    /** The kinds of file render writes, chosen by the file's extension. */
    struct OutputFormat
    {
        enum class Container
        {
            wav, // switching to RF64 past 4 GiB
            aiff,
            flac,
            oggVorbis,
            oggOpus
        };

        Container container;
        juce::String extension; // ".wav"
        juce::String description; // "32-bit float WAV"
        int bitsPerSample = 0; // of whole numbers (AIFF, FLAC); 32 for WAV's floats; 0 for a lossy codec
    };

    /** The extensions render writes. */
    juce::StringArray getWritableExtensions();

    /** The format a file's extension asks for: .wav (32-bit float), .aif or .aiff (24-bit),
        .flac (24-bit), .ogg (Vorbis) or .opus. Fails, before anything is rendered, for any other
        extension. */
    Expected<OutputFormat> findOutputFormat (const juce::File&);

    /** The most channels, and the range of sample rates, that the tool reads from a file. */
    constexpr int maxFileChannels = 8;
    constexpr double minFileSampleRate = 8000.0, maxFileSampleRate = 768000.0;

    /** Audio that render reads block by block: a file, or audio held in memory. */
    class AudioInput
    {
    public:
        virtual ~AudioInput() = default;

        virtual int getNumChannels() const = 0;
        virtual double getSampleRate() const = 0;

        /** The frames it holds as far as known: a compressed stream that ends before the length
            its header gives ends there, and this shrinks once that end has been read; an MP3
            file's is an estimate until then, and grows as more is read. */
        virtual juce::int64 getLength() const = 0;

        /** Reads the next frames, up to numSamples, into the start of the buffer (which has
            getNumChannels() channels and room for them) and says how many it read: 0 at the end. */
        virtual Expected<int> readNext (juce::AudioBuffer<float>&, int numSamples) = 0;
    };

    /** Opens a WAV, AIFF, FLAC, Ogg Vorbis or MP3 file, recognised by its content, for reading.
        Fails, naming the file and what is wrong with it, for anything else: no such file, a
        folder, no permission to read, an unknown or damaged header, more than maxFileChannels,
        a sample rate out of range, or a length longer than the file's bytes can hold. */
    Expected<std::unique_ptr<AudioInput>> openAudioFile (const juce::File&);

    /** Opens audio from any stream the same way (the file checks aside), naming it `name` in
        its messages. */
    Expected<std::unique_ptr<AudioInput>> openAudioStream (std::unique_ptr<juce::InputStream>, const juce::String& name);

    /** The audio as an input, from its first frame. */
    std::unique_ptr<AudioInput> makeInput (Audio);

    /** Reads a whole file (see openAudioFile) at its own sample rate and channel count. */
    Expected<Audio> readAudioFile (const juce::File&);

    /** Takes each block of audio as it is made: the first numSamples frames of the buffer. */
    using BlockWriter = std::function<Status (const juce::AudioBuffer<float>&, int numSamples)>;

    /** Writes a file in the format its extension names (see findOutputFormat), block by block as
        `produce` hands the blocks to the writer it is given. The data goes to a temporary file
        next to the target, which replaces the target only once `produce` has succeeded and the
        file reads back whole: a failure leaves nothing behind, and an existing file as it was. */
    Status writeAudioFile (const juce::File&, double sampleRate, int numChannels, const std::function<Status (const BlockWriter&)>& produce);

    /** Writes the audio whole (see above). */
    Status writeAudioFile (const juce::File&, const Audio&);
} // namespace vyx::host
