// libFuzzer target: any bytes as an audio file handed to `vyx-host render`, read through the same
// code the tool reads with (the format found by content, the header checks, then the framework's
// reader or libsndfile's, through its virtual I/O over the memory, block by block). Its seeds hold
// small files of every format either reads. An input must open or be refused with a message, and
// then read to its end without reading more than asked, within the channel count it gave.

#include "AudioFiles.h"

#include <cstdlib>
#include <iostream>

namespace
{
    using namespace vyx::host;

    void require (bool condition, const char* what)
    {
        if (! condition)
        {
            std::cerr << "audio file fuzzer: " << what << std::endl;
            std::abort();
        }
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto opened = openAudioStream (std::make_unique<juce::MemoryInputStream> (data, size, false), "fuzz input");

    if (opened.failed())
    {
        require (opened.getErrorMessage().startsWith ("cannot read audio file ("), "a refusal without the usual message");
        return 0;
    }

    auto& input = **opened;
    require (input.getNumChannels() >= 1 && input.getNumChannels() <= maxFileChannels, "a channel count out of range");

    // Silence compresses well, so even a small compressed file may hold minutes: reading stops
    // after 4096 frames (a FLAC block, three or four MP3 frames, several Vorbis packets), which
    // takes each decoder through its paths and keeps an input to about a millisecond.
    constexpr int blockSize = 1024, maxFrames = 4096;
    juce::AudioBuffer<float> block (input.getNumChannels(), blockSize);

    for (int done = 0; done < maxFrames;)
    {
        const auto read = input.readNext (block, blockSize);

        if (read.failed() || *read == 0)
            break;

        require (*read > 0 && *read <= blockSize, "read more than asked");
        done += *read;
    }

    return 0;
}
