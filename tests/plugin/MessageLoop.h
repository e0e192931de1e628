#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce::detail
{
    // One step of the framework's message loop (juce_Messaging_linux.cpp, _windows.cpp): what its
    // runDispatchLoopUntil repeats. That one is built only where modal loops are permitted, and
    // the plug-in, built as it ships, permits none.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace test
{
    /** Runs the message loop, as a host's would, until the condition holds or the time is up. */
    inline bool pumpMessagesUntil (std::function<bool()> condition, int milliseconds = 3000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() >= end)
                return false;

            if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }

        return true;
    }

    inline void pumpMessages (int milliseconds)
    {
        pumpMessagesUntil ([]
                           { return false; },
                           milliseconds);
    }
}
