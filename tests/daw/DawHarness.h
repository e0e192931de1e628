#pragma once

#include "DawTestPaths.h"

#include "AudioFiles.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

/*  Ardour as the host: its VST3 scanner and its headless Lua session runner, each run as a
    separate process with a home, configuration and cache of its own inside the build tree, so
    that nothing of the user's is read or written.
*/
namespace dawtest
{
    /** What one run of an Ardour tool left: how it ended and what it printed. Each run also
        checks that the plug-in printed none of its developer checks' lines (a failed assertion
        or a leak). */
    struct Run
    {
        int exitCode = -1; // when it exited
        int signal = 0; // when a signal ended it
        bool timedOut = false;
        juce::String output; // stdout and stderr, interleaved

        bool succeeded() const noexcept
        {
            return exitCode == 0;
        }

        /** For a run of the Lua driver: it exited with 0 after its last step, which prints "done". */
        bool completed() const;

        /** The stack the crash reporter wrote when a fatal signal hit the process (empty when
            none did): one frame a line, "module(function+offset) [address]". */
        juce::StringArray crashStack() const;

        /** How it ended, for messages. */
        juce::String describe() const;

        /** The fields after "vyx<TAB>KIND" of each line the driver printed with that kind. */
        std::vector<juce::StringArray> records (const juce::String& kind) const;
    };

    /** A control as Ardour lists it. */
    struct Control
    {
        juce::String label;
        double value = 0.0, lower = 0.0, upper = 0.0, normal = 0.0;
        bool toggled = false;
    };

    /** The controls listed by each "params" step of a run, in Ardour's order. */
    std::vector<std::vector<Control>> listings (const Run&);

    /** Whether a run ended the way Ardour 7.3 ends an export now and then without any fault of
        the plug-in's: glibc aborted on a corrupted heap while Ardour's own export code freed
        memory, and no frame of the stack is in the plug-in. */
    bool isArdoursExportHeapAbort (const Run&);

    //==============================================================================
    /** A private Ardour environment under build/tests/daw/sandbox/NAME, made anew: the built
        bundle copied into its ~/.vst3 with its times kept, and scanned the way Ardour's window
        scans it, since the Lua runner only lists plug-ins that the scanner has cached.
    */
    class Sandbox
    {
    public:
        explicit Sandbox (const juce::String& name);

        /** The scanner's run on the bundle copy, made by the constructor. */
        const Run& scan() const noexcept
        {
            return scanRun;
        }

        /** The attributes of the scanner's record of the bundle (empty when there is none). */
        juce::StringPairArray scanRecord() const;

        /** Runs the Lua driver on the session folder SESSION with these steps (see driver.lua),
            and fails the test unless the run completed (see Run::completed). */
        Run lua (const juce::StringArray& steps, const juce::File& session) const;

        /** Like lua(), for a run that exports into EXPORTFOLDER: it ends with the step "exit"
            (see driver.lua). Ardour 7.3 corrupts its heap now and then when it destroys what ran
            an export, with no plug-in loaded too, and glibc aborts it: a run that ended in exactly
            that way, as its stack shows (see isArdoursExportHeapAbort), is made again from the
            same starting point, at most four times, and each time is reported. */
        Run luaExport (const juce::StringArray& steps, const juce::File& session, const juce::File& exportFolder) const;

        juce::File folder (const juce::String& name) const
        {
            return root.getChildFile (name);
        }

    private:
        Run runLua (const juce::StringArray& steps, const juce::File& session) const;
        Run runTool (const juce::StringArray& command, const std::map<std::string, std::string>& extraEnvironment) const;

        juce::File root, home, bundleCopy;
        Run scanRun;
    };

    //==============================================================================
    /** The exported WAV file in FOLDER. */
    std::optional<vyx::host::Audio> readExport (const juce::File& folder);

    /** Rate in Hz, depth and stereo in percent. */
    struct Settings
    {
        double rate, depth, stereo;
    };

    /** The worst difference between the exported gains (output over the constant input) and
        gain = 1 - depth * (0.5 + 0.5 sin (2 pi phase)), the right channel's phase ahead by
        stereo * 0.5 cycle. The phase at the export's first sample depends on when Ardour
        activated the plug-in, so it is the one that fits best; the phase it then advances by
        per sample is rate / sample rate. */
    double worstGainError (const vyx::host::Audio&, float input, Settings);

    /** Rate, depth and stereo in a listing of the controls. */
    void expectSettings (const std::vector<Control>&, Settings expected, const juce::String& context);

    /** The control values (as Ardour's Lua API takes them, 0 to 1) of these settings. */
    double rateControl (double hertz);
    double percentControl (double percent);
} // namespace dawtest
