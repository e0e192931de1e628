#pragma once

#include "Signals.h"

#include <sndfile.h>

#include <vector>

namespace hosttest
{
    /** Writes audio as the programs built on libsndfile write it (sndfile-convert, Audacity's
        export): `format` is libsndfile's, SF_FORMAT_FLAC | SF_FORMAT_PCM_16 for example. False if
        libsndfile refuses it or a write fails. */
    inline bool writeWithLibsndfile (const juce::File& file, const vyx::host::Audio& audio, int format)
    {
        SF_INFO info {};
        info.samplerate = juce::roundToInt (audio.sampleRate);
        info.channels = audio.buffer.getNumChannels();
        info.format = format;
        auto* out = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);

        if (out == nullptr)
            return false;

        const auto frames = audio.buffer.getNumSamples();
        std::vector<float> interleaved ((size_t) frames * (size_t) info.channels);

        for (int ch = 0; ch < info.channels; ++ch)
            for (int i = 0; i < frames; ++i)
                interleaved[(size_t) i * (size_t) info.channels + (size_t) ch] = audio.buffer.getSample (ch, i);

        const auto written = sf_writef_float (out, interleaved.data(), frames);
        return sf_close (out) == 0 && written == frames;
    }

    /** What libsndfile reads a file as: its format (SF_FORMAT_...), 0 if it does not read it. */
    inline int readLibsndfileFormat (const juce::File& file)
    {
        SF_INFO info {};
        auto* in = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);

        if (in == nullptr)
            return 0;

        sf_close (in);
        return info.format;
    }
} // namespace hosttest
