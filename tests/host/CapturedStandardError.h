#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>
#include <unistd.h>

// Where a sanitizer writes its reports, when the program has one.
extern "C" void __sanitizer_set_report_fd (void*) __attribute__ ((weak));

namespace hosttest
{
    /** Takes over the standard error while it lives, where the plug-in's framework logs its failed
        assertions, and hands back what was written. A sanitizer's report still goes to the real
        standard error: the program ends with it. */
    class CapturedStandardError final
    {
    public:
        CapturedStandardError()
        {
            std::fflush (stderr);
            saved = dup (STDERR_FILENO);
            dup2 (fileno (file), STDERR_FILENO);

            if (__sanitizer_set_report_fd != nullptr)
                __sanitizer_set_report_fd (reinterpret_cast<void*> (static_cast<std::intptr_t> (saved)));
        }

        ~CapturedStandardError()
        {
            release();
            std::fclose (file);
        }

        /** Gives the standard error back and returns what was written to it meanwhile. */
        juce::String release()
        {
            if (saved >= 0)
            {
                if (__sanitizer_set_report_fd != nullptr)
                    __sanitizer_set_report_fd (reinterpret_cast<void*> (static_cast<std::intptr_t> (STDERR_FILENO)));

                std::fflush (stderr);
                dup2 (saved, STDERR_FILENO);
                close (saved);
                saved = -1;
            }

            const auto size = std::ftell (file);
            juce::MemoryBlock text ((size_t) juce::jmax (0L, size));
            std::rewind (file);
            text.setSize (std::fread (text.getData(), 1, text.getSize(), file));
            return text.toString();
        }

        /** The failed assertions in a log that the framework's readers make when they meet
            corrupted data, which is what the damaged-state tests feed the plug-in: a compressed
            int of more than four bytes, and a negative property count or an empty property name
            in a value tree (in the patched JUCE 8.0.6 tree). Any other assertion is a fault.
            Returns the lines that are not such assertions. */
        static juce::StringArray withoutReaderAssertions (const juce::String& log)
        {
            return withoutAssertionsAt (log, { "juce_InputStream.cpp:131", "juce_ValueTree.cpp:1139", "juce_ValueTree.cpp:1164" });
        }

        /** The failed assertion that opening views one after another can make the framework log,
            as in any Linux host: while no view is attached, the framework runs a message thread of
            its own, and takes the host's thread for its message thread only once a view is
            attached. The editor is built before that, and the sliders remake their text boxes as
            they are styled and given the look-and-feel: a box whose update is still queued is
            then dropped off what the framework takes for its message thread. (The queued update
            is cancelled safely; the framework checks this only in builds with its assertions.)
            Returns the lines that are not that assertion (the one in ~AsyncUpdater, a jassert over
            lines 67 to 69: GCC names its first line, clang its last). */
        static juce::StringArray withoutViewOpeningAssertions (const juce::String& log)
        {
            return withoutAssertionsAt (log, { "juce_AsyncUpdater.cpp:67", "juce_AsyncUpdater.cpp:69" });
        }

        /** The lines of a log other than the framework's failed assertions at the given sites
            ("file:line", as the framework logs them). */
        static juce::StringArray withoutAssertionsAt (const juce::String& log, const juce::StringArray& sites)
        {
            juce::StringArray rest;

            for (const auto& line : juce::StringArray::fromLines (log))
            {
                const auto site = line.fromFirstOccurrenceOf ("JUCE Assertion failure in ", false, false).trim();

                if (line.isNotEmpty() && ! sites.contains (site))
                    rest.add (line);
            }

            return rest;
        }

    private:
        std::FILE* file = std::tmpfile();
        int saved = -1;

        JUCE_DECLARE_NON_COPYABLE (CapturedStandardError)
    };
} // namespace hosttest
