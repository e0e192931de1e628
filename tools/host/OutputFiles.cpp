/*
 * Writes output files in two stages, so that the target changes only after its new content is
 * complete. writePng passes its encoding step to replaceFile, which checks the target, lets the
 * step fill a temporary file and moves that into place only if the step succeeded.
 */
#include "OutputFiles.h"

namespace vyx::host
{
    Status checkCanWrite (const juce::File& file)
    {
        if (! file.getParentDirectory().isDirectory())
            return Error::io ("cannot write " + file.getFullPathName() + ": its folder does not exist");

        if (file.isDirectory())
            return Error::io ("cannot write " + file.getFullPathName() + ": it is a folder");

        return Status::ok();
    }

    Status replaceFile (const juce::File& target, const std::function<Status (const juce::File& temporary)>& write)
    {
        if (auto writable = checkCanWrite (target); writable.failed())
            return writable;

        const juce::TemporaryFile temporary (target);

        if (auto written = write (temporary.getFile()); written.failed())
            return written;

        if (! temporary.overwriteTargetFileWithTemporary())
            return Error::io ("cannot write " + target.getFullPathName() + ": could not move the finished file into place");

        return Status::ok();
    }

    Status writePng (const juce::File& file, const juce::Image& image)
    {
        const auto write = [&] (const juce::File& temporary) -> Status
        {
            // The stream closes when this lambda returns, so the temporary file is complete and
            // released before replaceFile moves it.
            juce::FileOutputStream out (temporary);

            if (! out.openedOk())
                return Error::io ("cannot write " + file.getFullPathName() + ": " + out.getStatus().getErrorMessage());

            const auto written = juce::PNGImageFormat().writeImageToStream (image, out);
            // Flushing first pushes out the buffered bytes, so that a late failure such as a full
            // disk shows in the status read below.
            out.flush();

            if (! written || out.getStatus().failed())
                return Error::io ("cannot write " + file.getFullPathName() + ": write error");

            return Status::ok();
        };

        return replaceFile (file, write);
    }
} // namespace vyx::host
