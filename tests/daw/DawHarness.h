#pragma once

#include "DawTestPaths.h"

#include "AudioFiles.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sys/types.h>

/*  Ardour as the host: its VST3 scanner and its headless Lua session runner, each run as a
    separate process with a home, configuration and cache of its own inside the build tree, so
    that nothing of the user's is read or written.
*/
namespace dawtest
{
    /** The bundle under test: the build's own, or the one VYX_TEST_BUNDLE names (the package
        tests run these tests on a release package's bundle). */
    juce::File bundle();

    /** The vyx-host under test: the build's own, or the one VYX_TEST_HOST_TOOL names. */
    juce::String hostTool();

    /** The Ardour the tests run in: this system's (Ardour 7 on Debian 12), with VYX_DAW_ARDOUR=8
        Debian 13's Ardour 8, or with VYX_DAW_ARDOUR=9 Debian testing's Ardour 9. Those two run in
        the host roots that scripts/hostroot.sh keeps (a Debian system of their own, the test's
        folders bound into it at the same paths). */
    struct Ardour
    {
        int version = 7;
        juce::String lua, scanner, gui; // the programs, as Ardour's own system names them
        juce::String hostRelease; // the root it runs in (scripts/hostroot.sh --release); empty: this system

        bool inHostRoot() const
        {
            return hostRelease.isNotEmpty();
        }

        /** The name of its folders in a user's configuration and cache: "ardour7", "ardour8", ... */
        juce::String folderName() const
        {
            return "ardour" + juce::String (version);
        }
    };

    const Ardour& ardour();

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

    /** Whether a run ended the way Ardour 7.3's export ends it now and then, with no plug-in
        loaded too: killed (SIGSEGV) or aborted by glibc's heap checks once the export step has
        begun, with no frame of the crashed thread's stack in the plug-in. */
    bool isArdoursExportCrash (const Run&);

    //==============================================================================
    /** Environment variables by name. */
    using Environment = std::map<std::string, std::string>;

    /** This process's environment. */
    Environment currentEnvironment();

    /** A program started in the background, its standard output and error going to LOG and its
        standard input read from /dev/null, in a process group of its own: whatever is still running
        of the group is killed when this is destroyed, so that nothing it started outlives a test
        that failed halfway. */
    class Process
    {
    public:
        /** DESCRIPTOR, when not -1, is handed to the program as its descriptor 3. */
        Process (const juce::StringArray& command, const Environment&, const juce::File& log, int descriptor = -1);
        ~Process();

        /** False when it could not be started (the reason is in result().output). */
        bool started() const noexcept
        {
            return pid > 0;
        }

        /** Whether it ended within MILLISECONDS. */
        bool waitForExit (int milliseconds);

        /** Kills its whole group and waits for it to end. */
        void kill();

        /** How it ended (after it ended or was killed) and what it printed so far. */
        Run result() const;

    private:
        pid_t pid = -1;
        bool reaped = false, killed = false;
        int status = 0;
        juce::File log;
        juce::String spawnError;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Process)
    };

    /** Makes FOLDER and the folders above it, as other tests make the ones they share at the same
        time (JUCE's createDirectory fails when another process makes a parent first); fails the
        current test when it cannot. */
    void makeFolder (const juce::File& folder);

    /** Fails the current test for lines of the plug-in's developer checks (a failed assertion
        or a leak) in what COMMAND printed. The failed assertions at HOSTFAULTS ("file:line")
        are let through: there the framework tells of a host's known misuse, which it handles. */
    void expectNoPluginChecks (const Run&, const juce::String& command, const juce::StringArray& hostFaults = {});

    //==============================================================================
    /** A private Ardour environment under build/tests/daw/sandbox/ardourN/NAME, made anew: the built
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
            (see driver.lua). Ardour 7.3's export corrupts its heap now and then, with no plug-in
            loaded too: a run that ended that way, as its stack shows (see isArdoursExportCrash),
            is made again from the same starting point, at most four times, and each time is
            reported with its stack. */
        Run luaExport (const juce::StringArray& steps, const juce::File& session, const juce::File& exportFolder) const;

        juce::File folder (const juce::String& name) const
        {
            return root.getChildFile (name);
        }

        /** The sandbox's home folder, and Ardour's configuration folder in it. */
        juce::File homeFolder() const
        {
            return home;
        }

        juce::File configFolder() const
        {
            return home.getChildFile (".config/" + ardour().folderName());
        }

        /** Starts COMMAND, a program of the Ardour under test, in the background with its output
            in LOG: with everything of a user's that Ardour reads or writes pointed into the
            sandbox, and EXTRA added to its environment. This system's Ardour gets this process's
            environment besides; Ardour 8 and 9 run in their host roots, with a clean one. */
        std::unique_ptr<Process> start (const juce::StringArray& command, const Environment& extra, const juce::File& log) const;

    private:
        Run runLua (const juce::StringArray& steps, const juce::File& session) const;
        Run runTool (const juce::StringArray& command, const Environment& extraEnvironment) const;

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
