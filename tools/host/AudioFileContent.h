#pragma once

#include <juce_core/juce_core.h>

namespace vyx::host
{
    /** What a stream holds beyond plain WAV and AIFF, FLAC, Ogg Vorbis and MP3, in a user's words.
        `description` names it ("an Ogg Opus stream", "A-law audio in a WAV file") and is empty
        for anything else (one of those, or nothing recognised); `refused` marks what
        no reader renders right (a chained Ogg stream whose links differ), which goes no
        further. `frameLimit` is set for a GSM 6.10 WAV file whose data ends inside a block (sox
        writes one so): libsndfile decodes that block's few bytes as a whole block of noise, so the
        audio ends after the last whole block, as sox reads it. The stream is read from its start
        and left anywhere. */
    struct UnreadableContent
    {
        juce::String description;
        bool refused = false;
        juce::int64 frameLimit = -1; // where the audio ends, if before libsndfile's end (see below)
    };

    UnreadableContent describeUnreadableContent (juce::InputStream&);

    /** The byte at which each link of an Ogg stream starts: one for a stream that is no chain,
        none for what is no Ogg stream. The stream is left anywhere. */
    juce::Array<juce::int64> findOggLinkStarts (juce::InputStream&);
} // namespace vyx::host
