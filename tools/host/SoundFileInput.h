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

    /** Opens a file descriptor that can be read only once from its start (a pipe, a terminal:
        standard input); libsndfile takes what it reads from one, a WAV among them. */
    SoundFileOpening openSoundFileOnPipe (int fileDescriptor);
} // namespace vyx::host
