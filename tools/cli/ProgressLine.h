#pragma once

#include <juce_core/juce_core.h>

namespace vyx::cli
{
    /** A line on stderr that shows how far a long job has come. It appears only once the job has
        taken about a second (VYX_HOST_PROGRESS_AFTER sets another time in seconds), and only when
        stderr is a terminal, so that short jobs, scripts and pipes see nothing. The line is
        rewritten in place and ends when the object goes.
    */
    class ProgressLine final
    {
    public:
        /** label: what is being done, e.g. "rendering 30.0 s of audio". */
        explicit ProgressLine (const juce::String& label);
        ~ProgressLine();

        void update (juce::int64 done, juce::int64 total);

    private:
        juce::String label;
        bool enabled;
        juce::uint32 started, quietMilliseconds, lastShown = 0;
        int lastPercent = -1;
        bool shown = false;

        JUCE_DECLARE_NON_COPYABLE (ProgressLine)
    };
} // namespace vyx::cli
