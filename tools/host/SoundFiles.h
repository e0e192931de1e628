#pragma once

#include "AudioFiles.h"

namespace vyx::host
{
    /** Audio read through libsndfile, or why it cannot be: libsndfile's own words. */
    struct SoundFileOpening
    {
        std::unique_ptr<AudioInput> input;
        juce::String problem;
    };

    /** Opens whatever libsndfile reads from the stream (through its virtual I/O), from its start. */
    SoundFileOpening openSoundFile (std::unique_ptr<juce::InputStream>);

    /** Opens an MP3 stream through libmpg123, gapless, from its start. */
    SoundFileOpening openMp3 (std::unique_ptr<juce::InputStream>);

    /** Opens a file descriptor that can be read only once from its start (a pipe, a terminal:
        standard input); libsndfile takes what it reads from one, a WAV among them. The
        descriptor is libsndfile's from then on: it closes it, on a failure too. */
    SoundFileOpening openSoundFileOnPipe (int fileDescriptor);

    /** An audio file written block by block by libsndfile. */
    class SoundFileWriter
    {
    public:
        virtual ~SoundFileWriter() = default;

        /** The most frames the format holds. */
        virtual juce::int64 getMaxFrames() const = 0;

        /** Writes the first numSamples frames of the buffer; false on a write error. */
        virtual bool write (const juce::AudioBuffer<float>&, int numSamples) = 0;

        /** Finishes the file and closes it; false if that failed. */
        virtual bool finish() = 0;
    };

    /** Creates `file` in the format, or gives libsndfile's reason why it cannot (Opus takes 8, 12,
        16, 24 and 48 kHz alone). Whole numbers are rounded from the samples as the framework's
        writers round them (in double precision, full scale clipped), so that a file is written
        as it always was; a WAV file is RF64 once it passes 4 GiB, and an AIFF file, which holds
        no more, fails there. */
    Expected<std::unique_ptr<SoundFileWriter>> createSoundFileWriter (const juce::File& file, const OutputFormat& format, double sampleRate, int numChannels);
} // namespace vyx::host
