#pragma once

#include "Expected.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace vyx::host
{
    /** Checks that a file can be made where it is named: its folder exists and it is no folder. */
    Status checkCanWrite (const juce::File&);

    /** Makes a file through a temporary file next to it, which replaces the target only once the
        writer has succeeded: a failure leaves an existing file as it was. */
    Status replaceFile (const juce::File& target, const std::function<Status (const juce::File& temporary)>& write);

    /** Saves an image as a PNG, replacing the file only when it is complete. */
    Status writePng (const juce::File&, const juce::Image&);
} // namespace vyx::host
