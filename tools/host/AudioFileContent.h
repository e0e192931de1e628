#pragma once

#include <juce_core/juce_core.h>

namespace vyx::host
{
    /** Why render does not read what a stream holds, in a user's words ("an Ogg Opus stream,
        which it does not read (...)", "A-law audio in a WAV file, ...", "a chained Ogg stream
        whose links differ: ..."), or an empty string for anything else (something it reads, or
        nothing it recognises). The stream is read from its start and left anywhere. */
    juce::String describeUnreadableContent (juce::InputStream&);
} // namespace vyx::host
