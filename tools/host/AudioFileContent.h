#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vyx::host
{
    /** Why render does not read what a stream holds, in a user's words ("an Ogg Opus stream,
        which it does not read (...)", "A-law audio in a WAV file, ...", "a chained Ogg stream
        whose links differ: ..."), or an empty string for anything else (something it reads, or
        nothing it recognises). The stream is read from its start and left anywhere. */
    juce::String describeUnreadableContent (juce::InputStream&);

    /** What a gapless player trims of an MP3 file's decoded audio, as its LAME tag gives it: the
        encoder's delay and the decoder's (529 samples) at the start, the encoder's padding less
        the decoder's delay at the end. */
    struct Mp3Trim
    {
        int start = 0, end = 0;
    };

    /** The trim of the MP3 stream at the start of `in` (after any ID3v2 tag), if its first frame
        holds a LAME tag (written by LAME and by ffmpeg); the stream is left anywhere. */
    std::optional<Mp3Trim> findMp3Trim (juce::InputStream& in);
} // namespace vyx::host
