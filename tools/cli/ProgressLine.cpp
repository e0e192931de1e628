/*
 * Holds back progress output in stages: nothing until the quiet time has passed, then a redraw
 * only when the percentage has changed and the refresh interval is over. A loop can therefore call
 * update on each step without flooding the terminal.
 */
#include "ProgressLine.h"
#include "Numbers.h"

#include <iostream>
#include <unistd.h>

namespace vyx::cli
{
    namespace
    {
        constexpr juce::uint32 refreshMilliseconds = 100;

        /** How long a job runs before its progress shows: a second, or VYX_HOST_PROGRESS_AFTER
            seconds (0 shows it at once). */
        juce::uint32 getQuietMilliseconds()
        {
            const auto seconds = vyx::host::parseNumber (juce::SystemStats::getEnvironmentVariable ("VYX_HOST_PROGRESS_AFTER", "1"));
            return (juce::uint32) (juce::jlimit (0.0, 3600.0, seconds.value_or (1.0)) * 1000.0);
        }
    } // namespace

    ProgressLine::ProgressLine (const juce::String& labelToShow)
        : label (labelToShow),
          enabled (isatty (STDERR_FILENO) != 0),
          started (juce::Time::getMillisecondCounter()),
          quietMilliseconds (getQuietMilliseconds())
    {
    }

    ProgressLine::~ProgressLine()
    {
        if (shown)
            std::cerr << std::endl;
    }

    void ProgressLine::update (juce::int64 done, juce::int64 total)
    {
        if (! enabled || total <= 0)
            return;

        const auto now = juce::Time::getMillisecondCounter();

        // Unsigned subtraction gives the right elapsed time even if the millisecond counter wraps
        // round to 0 during the job.
        if (now - started < quietMilliseconds)
            return;

        const auto percent = (int) (done * 100 / total);
        const auto finished = done >= total;

        // The finishing call skips the refresh interval, as no later call may come to show the
        // last percentage; a repeated percentage is dropped in either case.
        if (percent == lastPercent || (! finished && shown && now - lastShown < refreshMilliseconds))
            return;

        std::cerr << "\rvyx-host: " << label << ": " << juce::String (percent).paddedLeft (' ', 3) << "%" << std::flush;
        shown = true;
        lastShown = now;
        lastPercent = percent;
    }
} // namespace vyx::cli
