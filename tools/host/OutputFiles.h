#pragma once

#include "Expected.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace vyx::host
{
    /** A file's last extension (".wav"), or an empty string, found in its name's bytes as the
        system has them, whatever they are: a name that is not UTF-8 ("caf\xe9.wav") has one too. */
    juce::String getLastExtension (const juce::File&);

    /** The file a write to `file` lands on: through symbolic links to their last target, as cp
        writes through them (on Windows, the file itself). */
    juce::File findWriteTarget (const juce::File&);

    /** Checks, before anything is written, that a file may be made or replaced where it is
        named, as cp judges it: its folder exists and takes new files, it is no folder, and if
        it exists the user may write it ("Permission denied" if not) and it is none of
        `inputs` (the same file under any name or link). */
    Status checkCanWrite (const juce::File&, const juce::Array<juce::File>& inputs = {});

    /** Makes a file through a temporary file beside it (beside a symbolic link's target), which
        replaces the target only once the writer has succeeded, taking on the replaced file's
        permissions. A failure, or SIGINT, SIGTERM or SIGHUP (Ctrl+C or a closed console on
        Windows) on the way, removes the temporary file and leaves an existing file as it was. */
    Status replaceFile (const juce::File& target, const std::function<Status (const juce::File& temporary)>& write);

    /** Fails once the process has been asked to stop while a temporary file of replaceFile was
        being written: the writers call it between blocks. On Linux the signal ends the process
        at once (after removing the file), so this never fails there. */
    Status checkNotInterrupted();

    /** The exit code for a failure of checkNotInterrupted, as a shell reports the signal. */
    int getInterruptedExitCode();

    /** Saves an image as a PNG, replacing the file only when it is complete. */
    Status writePng (const juce::File&, const juce::Image&);
} // namespace vyx::host
