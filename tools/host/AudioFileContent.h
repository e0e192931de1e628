#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vyx::host
{
    /** What a stream holds that the tool reads only through libsndfile, or not at all, in a user's words.
        `description` names it ("an Ogg Opus stream", "A-law audio in a WAV file") and is empty
        for anything else (something they read, or nothing recognised); `refused` marks what
        no reader renders right (a chained Ogg stream whose links differ), which goes no
        further. The stream is read from its start and left anywhere. */
    struct UnreadableContent
    {
        juce::String description;
        bool refused = false;
    };

    UnreadableContent describeUnreadableContent (juce::InputStream&);

    /** The byte at which each link of an Ogg stream starts: one for a stream that is no chain,
        none for what is no Ogg stream. The stream is left anywhere. */
    juce::Array<juce::int64> findOggLinkStarts (juce::InputStream&);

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
