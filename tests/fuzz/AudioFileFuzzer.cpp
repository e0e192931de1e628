// libFuzzer target: any bytes as an audio file handed to `vyx-host render`, read through the same
// code the tool reads with (the header checks, then the framework's reader block by block). Built
// once per format, named by VYX_FUZZ_EXTENSION, since the format follows the file's extension.
// An input must open or be refused with a message, and then read to its end without reading more
// than asked, within the channel count it gave.

#include "AudioFiles.h"

#include <cstdlib>
#include <iostream>
#include <unistd.h>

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

    /** The file the input is written to: in memory where the system has it, one per process. */
    juce::File scratchFile()
    {
        const auto shm = juce::File ("/dev/shm");
        const auto folder = shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
        return folder.getChildFile ("vyx-fuzz-" + juce::String (::getpid()) + VYX_FUZZ_EXTENSION);
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto file = scratchFile();
    require (file.replaceWithData (data, size), "cannot write the scratch file");

    auto opened = openAudioFile (file);

    if (opened.failed())
    {
        require (opened.getErrorMessage().startsWith ("cannot read audio file ("), "a refusal without the usual message");
        return 0;
    }

    auto& input = **opened;
    require (input.getNumChannels() >= 1 && input.getNumChannels() <= maxFileChannels, "a channel count out of range");

    // Silence compresses well, so even a small compressed file may hold minutes: reading stops
    // after a few seconds' worth, which covers the decoders' paths without slowing the run.
    constexpr int blockSize = 4096, maxFrames = 1 << 18;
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
