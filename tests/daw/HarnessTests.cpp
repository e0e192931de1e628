// How the harness judges a run of an Ardour tool: when a run completed, and when a failed export
// may be made again because Ardour itself, not the plug-in, ended it.

#include "DawHarness.h"

#include <csignal>

namespace dawtest
{
    namespace
    {
        // Builds a Run by hand, so both tests can check the verdicts without starting Ardour. The
        // cases pair a signal with exit code -1, and an ordinary exit with signal 0.
        Run makeRun (int exitCode, int signal, const juce::StringArray& lines)
        {
            Run run;
            run.exitCode = exitCode;
            run.signal = signal;
            // The last line ends in a newline too, as a program's own output would: { "vyx\tdone",
            // "Ardour: closing" } becomes "vyx\tdone\nAardour: closing\n".
            run.output = lines.joinIntoString ("\n") + "\n";
            return run;
        }

        // Taken from the bundle under test rather than written out, so the stack frames made below
        // name the same binary when the bundle is renamed.
        const juce::String plugin = bundle().getFileNameWithoutExtension() + ".so";

        // A stack as CrashReport.c writes it, from glibc's abort up through Ardour's export code.
        const juce::StringArray exportTeardown { "vyx\tcrash\t06",
                                                 "/lib/x86_64-linux-gnu/libc.so.6(abort+0xd3) [0x7f0000000000]",
                                                 "/lib/x86_64-linux-gnu/libc.so.6(+0x8a8a8) [0x7f0000000100]",
                                                 "/usr/lib/ardour7/libardour.so(_ZN6ARDOUR18ExportGraphBuilderD1Ev+0x42) [0x7f0000000200]",
                                                 "vyx\tcrash-end" };

        // Takes a by value, so the shared stacks and messages stay unchanged from case to case.
        // The order of arguments is the order of output: what was printed before the crash goes
        // first, the stack second.
        juce::StringArray concat (juce::StringArray a, const juce::StringArray& b)
        {
            a.addArray (b);
            return a;
        }

        // The cases pin down four conditions that must hold together: exit code 0, no signal, a
        // "vyx\tdone" line and no crash report. An export already written is not enough, and
        // neither is a done line if the process is then killed. Lines from Ardour itself after the
        // done line do not undo it.
        TEST (DawHarness, ARunCompletesOnlyByExitingAfterItsLastStep)
        {
            const struct
            {
                const char* name;
                dawtest::Run run;
                // What completed() must return for this run.
                bool completed;
            } cases[] {
                { "exit 0 after done", makeRun (0, 0, { "vyx\tstep\tnew", "vyx\texported\t/x", "vyx\tdone" }), true },
                { "killed after the export", makeRun (-1, SIGSEGV, { "vyx\tstep\tnew", "vyx\texported\t/x" }), false },
                { "killed after done", makeRun (-1, SIGABRT, { "vyx\tdone" }), false },
                { "exit 0 before done", makeRun (0, 0, { "vyx\tstep\tnew", "vyx\texported\t/x" }), false },
                { "a step failed", makeRun (3, 0, { "vyx\tstep\tnew", "vyx\terror\tcannot add the plug-in" }), false },
                { "done, then a crash report", makeRun (0, 0, concat ({ "vyx\tdone" }, exportTeardown)), false },
                { "done, then Ardour's own lines", makeRun (0, 0, { "vyx\tdone", "Ardour: closing" }), true },
            };

            // EXPECT_EQ carries on after a mismatch, so one pass reports every failing case, each
            // by its name.
            for (const auto& c : cases)
                EXPECT_EQ (c.run.completed(), c.completed) << c.name;
        }

        // A true verdict here needs an export step in the output, a stack with no frame of the
        // plug-in, and death by SIGSEGV or SIGABRT. SIGABRT also needs glibc's heap message, since
        // an abort can have other causes. One plug-in frame turns the verdict to false even when
        // Ardour's frames are there too, so that a crash involving the plug-in is not hidden by a
        // second try.
        TEST (DawHarness, OnlyArdoursOwnExportCrashIsRunAgain)
        {
            const auto freeMessage = juce::StringArray { "vyx\tstep\texport /x", "vyx\texported\t/x", "free(): invalid pointer" };
            // Index 3 puts the plug-in between glibc's two frames and libardour's, as index 0 is
            // the crash header. Ardour's export frame stays in the stack, so only the added frame
            // can change the verdict.
            auto inPlugin = exportTeardown;
            inPlugin.insert (3, "/home/u/.vst3/VYX TREMOLO.vst3/Contents/x86_64-linux/" + plugin + "(+0x1234) [0x7f0000000300]");

            // glibc's abort when Lua next asks for memory, after the export.
            const juce::StringArray inLua { "vyx\tcrash\t06",
                                            "/lib/x86_64-linux-gnu/libc.so.6(realloc+0x1af) [0x7f0000000000]",
                                            "/usr/lib/ardour7/luasession(lua_pcallk+0x248) [0x7f0000000100]",
                                            "vyx\tcrash-end" };
            // glibc's abort as a thread frees its cache while the export runs: only glibc's frames.
            const juce::StringArray inGlibc { "vyx\tcrash\t06",
                                              "/lib/x86_64-linux-gnu/libc.so.6(abort+0xd3) [0x7f0000000000]",
                                              "/lib/x86_64-linux-gnu/libc.so.6(__libc_free+0x6f) [0x7f0000000100]",
                                              "/lib/x86_64-linux-gnu/libc.so.6(+0x1098ec) [0x7f0000000200]",
                                              "vyx\tcrash-end" };
            // Has no "vyx\texported" line, so the abort falls while the export is still running.
            // Its heap message also differs from the one in freeMessage, so both wordings must be
            // recognised.
            const juce::StringArray duringExport { "vyx\tstep\texport /x", "double free or corruption (out)" };
            auto inLuaFromPlugin = inLua;
            // Index 2 lies between the realloc frame and the luasession frame, as if the plug-in
            // had asked for the memory.
            inLuaFromPlugin.insert (2, "/home/u/.vst3/VYX TREMOLO.vst3/Contents/x86_64-linux/" + plugin + "(+0x1234) [0x7f0000000300]");

            const struct
            {
                const char* name;
                dawtest::Run run;
                // What isArdoursExportCrash() must return for this run.
                bool ardours;
            } cases[] {
                { "glibc's heap abort in Ardour's export code", makeRun (-1, SIGABRT, concat (freeMessage, exportTeardown)), true },
                { "a segmentation fault in Ardour's export code", makeRun (-1, SIGSEGV, concat ({ "vyx\tstep\texport /x" }, exportTeardown)), true },
                { "glibc's heap abort after the export", makeRun (-1, SIGABRT, concat (freeMessage, inLua)), true },
                { "the export's abort with a frame of the plug-in", makeRun (-1, SIGABRT, concat (freeMessage, inPlugin)), false },
                { "the export's segmentation fault with a frame of the plug-in", makeRun (-1, SIGSEGV, inPlugin), false },
                { "an abort after the export with a frame of the plug-in", makeRun (-1, SIGABRT, concat (freeMessage, inLuaFromPlugin)), false },
                { "an abort in the export code without glibc's heap message", makeRun (-1, SIGABRT, concat ({ "vyx\tstep\texport /x", "vyx\texported\t/x" }, exportTeardown)), false },
                { "a heap message without a stack", makeRun (-1, SIGABRT, freeMessage), false },
                { "a heap abort before any export", makeRun (-1, SIGABRT, concat ({ "free(): invalid pointer" }, inLua)), false },
                { "glibc's heap abort during the export, only glibc's frames", makeRun (-1, SIGABRT, concat (duringExport, inGlibc)), true },
                { "a segmentation fault outside the export code, after it", makeRun (-1, SIGSEGV, concat ({ "vyx\tstep\texport /x", "vyx\texported\t/x" }, inLua)), true },
                { "a segmentation fault before the export step", makeRun (-1, SIGSEGV, concat ({ "vyx\tstep\tnew" }, inLua)), false },
                { "an abort during the export without glibc's heap message", makeRun (-1, SIGABRT, concat ({ "vyx\tstep\texport /x" }, inGlibc)), false },
                { "killed during the export with a frame of the plug-in", makeRun (-1, SIGSEGV, concat ({ "vyx\tstep\texport /x" }, inLuaFromPlugin)), false },
                { "killed during the export by another signal", makeRun (-1, SIGBUS, concat ({ "vyx\tstep\texport /x" }, inGlibc)), false },
                { "a run that completed", makeRun (0, 0, { "vyx\tdone" }), false },
            };

            for (const auto& c : cases)
                EXPECT_EQ (isArdoursExportCrash (c.run), c.ardours) << c.name;
        }
    } // namespace
} // namespace dawtest
