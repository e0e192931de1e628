/*
 * Runs Ardour's command-line tools on a copy of the plug-in bundle in a throwaway home folder, and
 * turns what they print and export into values that tests can check. A Sandbox prepares that home
 * and scans the bundle, then hands its commands through start to a Process, which sends both
 * output streams to one log file. Log lines that begin with "vyx" and a tab carry the driver's
 * records and the crash reporter's markers; Run and listings parse them out of the other output.
 * Exported audio goes through readExport to worstGainError, which compares it with the calculated
 * gain curve. A Process has to be waited for or killed before its result holds how it ended.
 */
#include "DawHarness.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable; currentEnvironment walks it.
extern char** environ;

namespace dawtest
{
    namespace
    {
        constexpr double twoPi = 6.283185307179586;

        /** What glibc prints when it finds the heap corrupted. */
        const char* const heapCorruptionMessages[] = { "double free or corruption", "corrupted ", "free(): ", "malloc(): ",
                                                       "munmap_chunk(): ", "realloc(): " };

        // Uses EXPECT, not ASSERT, so the caller still gets its run back and can look at it
        // further. The message carries the whole output, since the log file is wiped with the
        // sandbox when the test next runs.
        void expectCompleted (const Run& run, const juce::StringArray& steps)
        {
            EXPECT_TRUE (run.completed()) << "the driver did not complete the steps " << steps.joinIntoString (", ") << " ("
                                          << run.describe() << "):\n"
                                          << run.output;
        }

        void copyTimesKept (const juce::File& from, const juce::File& to)
        {
            // cp -a keeps the modification times: Ardour takes a scan cache only when it is newer
            // than the module's files, to the second. A bundle built within the second before the
            // scan would leave a cache of the same second, which Ardour takes as stale (and then
            // does not know the plug-in): the copy's files are dated a minute back at the latest.
            const auto command = "cp -a " + from.getFullPathName().quoted() + " " + to.getFullPathName().quoted();
            // A failed copy ends only this helper, not the test that called it, and leaves no file
            // dates to adjust.
            ASSERT_EQ (std::system (command.toRawUTF8()), 0) << command;

            // For a scan at 12:00:31, a file built at 12:00:30 is dated 11:59:31, while one built
            // yesterday keeps its own time.
            const auto latest = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1);

            for (const auto& file : to.findChildFiles (juce::File::findFilesAndDirectories, true))
                if (file.getLastModificationTime() > latest)
                    file.setLastModificationTime (latest);
        }
    } // namespace

    //==============================================================================
    juce::File bundle()
    {
        // A variable that is set but empty counts as unset, so the path compiled in is used. The
        // path has to be absolute, as juce::File expects.
        const auto named = juce::SystemStats::getEnvironmentVariable ("VYX_TEST_BUNDLE", {});
        return juce::File (named.isNotEmpty() ? named : juce::String (VYX_DAW_BUNDLE));
    }

    juce::String hostTool()
    {
        const auto named = juce::SystemStats::getEnvironmentVariable ("VYX_TEST_HOST_TOOL", {});
        return named.isNotEmpty() ? named : juce::String (VYX_DAW_HOST_TOOL);
    }

    const Ardour& ardour()
    {
        // Chosen once, on the first call: later changes of the variable have no effect, and an
        // unknown version is reported as a failure only once, after which the tests go on with
        // Ardour 7.
        static const auto chosen = []
        {
            const auto wanted = juce::SystemStats::getEnvironmentVariable ("VYX_DAW_ARDOUR", "7");

            for (const auto& [version, release] : { std::pair { 8, "trixie" }, std::pair { 9, "forky" } })
                if (wanted == juce::String (version))
                {
                    // For "8" this gives /usr/bin/ardour8-lua and
                    // /usr/lib/ardour8/ardour-vst3-scanner; Ardour 7 takes its paths from the
                    // build instead.
                    const auto name = "ardour" + juce::String (version);
                    return Ardour { version, "/usr/bin/" + name + "-lua", "/usr/lib/" + name + "/ardour-vst3-scanner", "/usr/bin/ardour", release };
                }

            if (wanted != "7")
                ADD_FAILURE() << "VYX_DAW_ARDOUR=" << wanted << ": no such Ardour (7, 8 or 9)";

            return Ardour { 7, VYX_ARDOUR_LUA, VYX_ARDOUR_VST3_SCANNER, VYX_ARDOUR_GUI, {} };
        }();

        return chosen;
    }

    //==============================================================================
    juce::String Run::describe() const
    {
        // Comes first because a run that was killed for its time has neither exit code nor signal
        // filled in by Process::result.
        if (timedOut)
            return "timed out";

        if (signal != 0)
            return "killed by signal " + juce::String (signal);

        return "exit code " + juce::String (exitCode);
    }

    // Exit code 0 alone is not enough, as the driver's last record must also be "done". Lines that
    // Ardour or a library prints after it do not matter, but a crash while shutting down does: its
    // "crash-end" marker then becomes the last record.
    bool Run::completed() const
    {
        juce::String last;

        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.startsWith ("vyx\t"))
                last = line;

        return exitCode == 0 && last == "vyx\tdone";
    }

    // Collects the lines between the crash reporter's two markers, for the first crash in the log
    // only. If the process died before it wrote the end marker, the rest of the log is taken as
    // the stack.
    juce::StringArray Run::crashStack() const
    {
        const auto lines = juce::StringArray::fromLines (output);
        juce::StringArray stack;
        auto inside = false;

        for (const auto& line : lines)
        {
            if (line.startsWith ("vyx\tcrash-end"))
                break;

            if (inside)
                stack.add (line);

            // Updated after the line was handled, so the opening marker itself stays out: "vyx
            // crash 11", two frames and "vyx crash-end" give a stack of two lines.
            inside = inside || line.startsWith ("vyx\tcrash\t");
        }

        return stack;
    }

    // The prefix and the kind are cut off, so a line of "vyx", "exported" and a path comes back as
    // an array holding just the path. A record with no further fields still counts, as an empty
    // array.
    std::vector<juce::StringArray> Run::records (const juce::String& kind) const
    {
        std::vector<juce::StringArray> result;

        for (const auto& line : juce::StringArray::fromLines (output))
        {
            auto fields = juce::StringArray::fromTokens (line, "\t", {});

            if (fields.size() >= 2 && fields[0] == "vyx" && fields[1] == kind)
            {
                fields.removeRange (0, 2);
                result.push_back (fields);
            }
        }

        return result;
    }

    // Decides whether luaExport may run the steps again. It has to stay narrow: whatever it
    // accepts is retried instead of failing the test, so a crash that could be the plug-in's must
    // give false.
    bool isArdoursExportCrash (const Run& run)
    {
        const auto stack = run.crashStack();

        // Without a stack nothing shows that the plug-in was not involved, and a crash before the
        // export step began is a different one.
        if (stack.isEmpty() || ! run.output.contains ("vyx\tstep\texport"))
            return false;

        // The module inside a bundle carries the bundle's name, so a frame in it is recognised by
        // that name with ".so"; a single such frame anywhere in the stack rules out a retry.
        const auto pluginLibrary = bundle().getFileNameWithoutExtension() + ".so";

        if (std::any_of (stack.begin(), stack.end(), [&] (const auto& frame)
                         { return frame.contains (pluginLibrary); }))
            return false;

        // An abort also follows from a failed assertion or an uncaught exception. Only one that
        // comes with glibc's heap message is accepted, whereas a segmentation fault needs no
        // message.
        const auto heapMessage = std::any_of (std::begin (heapCorruptionMessages), std::end (heapCorruptionMessages), [&] (auto* message)
                                              { return run.output.contains (message); });

        // Ardour 7.3 dies this way during or after its export as often with the plug-in taken out
        // of the same session as with it (a control run of 40 exports each way: 1 and 2 crashes),
        // wherever the stack happens to be when the damage is found.
        return run.signal == SIGSEGV || (run.signal == SIGABRT && heapMessage);
    }

    // Gives one list of controls for each "params" step, in the order of the steps, so a test can
    // compare the values before and after a change. A step that printed no controls leaves an
    // empty list, which keeps the positions right.
    std::vector<std::vector<Control>> listings (const Run& run)
    {
        std::vector<std::vector<Control>> result;

        for (const auto& line : juce::StringArray::fromLines (run.output))
        {
            const auto fields = juce::StringArray::fromTokens (line, "\t", {});

            if (fields.size() < 3 || fields[0] != "vyx")
                continue;

            // The step line opens a new list and the "param" lines after it go into the latest
            // one. A line without exactly nine fields, or one before the first "params" step, is
            // passed over.
            if (fields[1] == "step" && fields[2] == "params")
                result.emplace_back();
            else if (fields[1] == "param" && fields.size() == 9 && ! result.empty())
                result.back().push_back ({ fields[3], fields[4].getDoubleValue(), fields[5].getDoubleValue(), fields[6].getDoubleValue(),
                                           fields[7].getDoubleValue(), fields[8] == "true" });
        }

        return result;
    }

    //==============================================================================
    Sandbox::Sandbox (const juce::String& name)
        : root (juce::File (VYX_DAW_SANDBOX).getChildFile (ardour().folderName()).getChildFile (name)),
          home (root.getChildFile ("home"))
    {
        // Whatever an earlier run left under this name is removed, so a test never sees old
        // sessions, logs or scan caches. Two sandboxes of the same name must therefore not be in
        // use at once.
        root.deleteRecursively();
        makeFolder (home.getChildFile (".vst3"));

        const auto bundle = dawtest::bundle();
        // Only the parent folder exists at this point. If the target existed too, cp would put the
        // bundle inside it instead of creating it under this name.
        bundleCopy = home.getChildFile (".vst3").getChildFile (bundle.getFileName());
        copyTimesKept (bundle, bundleCopy);

        // An export format of 32-bit float WAV at the session's rate, chosen by its ID in the driver.
        const auto preset = configFolder().getChildFile ("export/vyx-float.preset");
        preset.getParentDirectory().createDirectory();
        preset.replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="6b1e3c52-7a0c-4d2e-9f1a-0c5d8e2b7a41" name="VYX float WAV">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="1"/>
  </ExportFilename>
</ExportPreset>
)");

        // Has to follow the copy, because the scanner reads the copied bundle. The library path
        // lets the scanner find the libraries that lie beside it, and the run is kept so that
        // tests can check it.
        scanRun = runTool ({ ardour().scanner, "--verbose", bundleCopy.getFullPathName() },
                           { { "LD_LIBRARY_PATH", juce::File (ardour().scanner).getParentDirectory().getFullPathName().toStdString() } });
    }

    // Reads the cache that the constructor's scan wrote; the folder follows from the
    // XDG_CACHE_HOME that start sets. If several cache files carry the same attribute, the last
    // one read wins, and without a cache the result is empty.
    juce::StringPairArray Sandbox::scanRecord() const
    {
        juce::StringPairArray attributes;

        for (const auto& file : home.getChildFile (".cache/" + ardour().folderName() + "/vst").findChildFiles (juce::File::findFiles, false, "*.v3i"))
            if (auto xml = juce::parseXML (file))
                if (auto* info = xml->getChildByName ("VST3Info"))
                    for (int i = 0; i < info->getNumAttributes(); ++i)
                        attributes.set (info->getAttributeName (i), info->getAttributeValue (i));

        return attributes;
    }

    // The steps travel in one environment variable, one to a line, so a step must not contain a
    // line break. Whether they succeeded is left to the caller.
    Run Sandbox::runLua (const juce::StringArray& steps, const juce::File& session) const
    {
        return runTool ({ ardour().lua, VYX_DAW_DRIVER },
                        { { "VYX_STEPS", steps.joinIntoString ("\n").toStdString() },
                          { "VYX_SESSION", session.getFullPathName().toStdString() } });
    }

    Run Sandbox::lua (const juce::StringArray& steps, const juce::File& session) const
    {
        auto run = runLua (steps, session);
        expectCompleted (run, steps);
        return run;
    }

    // Runs the steps like lua, but repeats them when isArdoursExportCrash accepts the way the run
    // ended. Other failures are reported at once, and the fifth attempt is final whatever happens.
    // The checks in runTool apply to the repeated attempts too, so a JUCE assertion in a crashed
    // attempt still fails the test.
    Run Sandbox::luaExport (const juce::StringArray& steps, const juce::File& session, const juce::File& exportFolder) const
    {
        // It happens in about one export in eight, so five tries make a failure of a case for
        // this reason alone about one in thirty thousand.
        constexpr int maxAttempts = 5;
        auto withExit = steps;
        withExit.add ("exit");

        for (int attempt = 1;; ++attempt)
        {
            auto run = runLua (withExit, session);

            if (attempt == maxAttempts || ! isArdoursExportCrash (run))
            {
                expectCompleted (run, withExit);
                return run;
            }

            // Reported, so that the test's output shows how often it happened, and why.
            std::cout << "[ RETRY    ] Ardour died during or after its export with no frame of the plug-in on its stack ("
                      << run.describe() << "), as its export does with no plug-in loaded; running it again. Its stack:\n"
                      << run.crashStack().joinIntoString ("\n") << std::endl;

            // What the run made is made again; a session that it opened stays as it is.
            exportFolder.deleteRecursively();

            // Only a session that the steps create is deleted, since "new" has to start from
            // nothing; deleting one that was opened would take away the test's own input.
            if (steps[0] == "new")
                session.deleteRecursively();
        }
    }

    Environment currentEnvironment()
    {
        Environment result;

        for (auto** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string text (*entry);
            // Splits at the first equals sign, as a value may hold more of them: "A=b=c" is the
            // variable A with the value "b=c".
            const auto equals = text.find ('=');

            if (equals != std::string::npos)
                result[text.substr (0, equals)] = text.substr (equals + 1);
        }

        return result;
    }

    // Starts a command without waiting for it, so the caller decides how long it may run. The
    // log's earlier content is lost.
    std::unique_ptr<Process> Sandbox::start (const juce::StringArray& command, const Environment& extra, const juce::File& log) const
    {
        Environment variables;

        // Everything Ardour reads or writes of a user's goes here.
        variables["HOME"] = home.getFullPathName().toStdString();
        variables["XDG_CONFIG_HOME"] = home.getChildFile (".config").getFullPathName().toStdString();
        variables["XDG_CACHE_HOME"] = home.getChildFile (".cache").getFullPathName().toStdString();
        variables["XDG_DATA_HOME"] = home.getChildFile (".local/share").getFullPathName().toStdString();
        variables["LC_ALL"] = "C";

        // Every tool reports the stack of a crash (CrashReport.c).
        variables["LD_PRELOAD"] = VYX_DAW_CRASH_REPORT;

        // Applied last, so a caller can replace the defaults above, including the home folder and
        // the crash reporter.
        for (const auto& [key, value] : extra)
            variables[key] = value;

        if (! ardour().inHostRoot())
        {
            // The inherited environment is the base and the sandbox's values override it.
            auto environment = currentEnvironment();

            for (const auto& [key, value] : variables)
                environment[key] = value;

            return std::make_unique<Process> (command, environment, log);
        }

        // In the host root the command sees only the folders bound into it, at the same paths:
        // the sandbox, the crash reporter, the driver and the X server's sockets.
        juce::StringArray inRoot { "/bin/bash", VYX_DAW_HOST_ROOT, "--release", ardour().hostRelease, "run" };

        // A folder that does not exist is skipped, as the socket folder may be missing on a
        // machine where no X server runs.
        for (const auto& folder : { root, juce::File (VYX_DAW_CRASH_REPORT).getParentDirectory(), juce::File (VYX_DAW_DRIVER).getParentDirectory(),
                                    juce::File ("/tmp/.X11-unix") })
            if (folder.isDirectory())
                inRoot.addArray ({ "--bind", folder.getFullPathName() });

        inRoot.addArray ({ "--home", home.getFullPathName(), "--", "env" });

        // Passed as arguments of env, so they hold only for the command inside the root; the bash
        // that sets up the root keeps the test's own environment and does not get the crash
        // reporter preloaded.
        for (const auto& [key, value] : variables)
            inRoot.add (juce::String (key) + "=" + juce::String (value));

        inRoot.addArray (command);
        return std::make_unique<Process> (inRoot, currentEnvironment(), log);
    }

    Run Sandbox::runTool (const juce::StringArray& command, const Environment& extraEnvironment) const
    {
        // A fresh log name for each run keeps the logs of earlier runs in the same sandbox for a
        // look afterwards.
        const auto process = start (command, extraEnvironment, root.getNonexistentChildFile ("run", ".log"));

        // Every run ends by itself in a few seconds; one that does not is stuck.
        if (process->started() && ! process->waitForExit (90000))
            process->kill();

        // Taken after the wait or the kill, when the exit status is known. For a command that
        // could not be started, the output is the reason.
        auto run = process->result();

        if (! process->started())
            ADD_FAILURE() << run.output;
        else
            expectNoPluginChecks (run, command.joinIntoString (" "));

        return run;
    }

    //==============================================================================
    Process::Process (const juce::StringArray& command, const Environment& environment, const juce::File& logFile, int descriptor)
        : log (logFile)
    {
        std::vector<std::string> environmentLines, arguments;
        std::vector<char*> envp, argv;

        for (const auto& [key, value] : environment)
            environmentLines.push_back (key + "=" + value);

        // The pointers are taken in a second loop, once the vector of strings is complete: adding
        // a string can move the others and would leave earlier pointers dangling. The arguments
        // below follow the same order.
        for (auto& line : environmentLines)
            envp.push_back (line.data());

        envp.push_back (nullptr);

        for (const auto& argument : command)
            arguments.push_back (argument.toStdString());

        for (auto& argument : arguments)
            argv.push_back (argument.data());

        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // The actions run in this order in the child: the log has to be open as descriptor 1
        // before 2 is made a copy of it. Sharing one open file keeps the lines of both streams in
        // the order they were written.
        posix_spawn_file_actions_addopen (&actions, 1, log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);

        // A negative descriptor means none; any other appears in the child as descriptor 3.
        if (descriptor >= 0)
            posix_spawn_file_actions_adddup2 (&actions, descriptor, 3);

        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        // Group 0 makes the child the leader of a new process group whose number is its own pid,
        // which is what kill relies on to reach the child's own children.
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup (&attributes, 0);

        const auto spawned = posix_spawn (&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);

        // posix_spawn returns the error number and does not promise to set errno. The pid of -1
        // marks the process as not started.
        if (spawned != 0)
        {
            pid = -1;
            spawnError = "cannot start " + command[0] + ": " + juce::String (std::strerror (spawned));
        }
    }

    Process::~Process()
    {
        // A process that is still running does not outlive its owner, even when a failed assertion
        // leaves the test early.
        if (started() && ! reaped)
            kill();
    }

    // Returns true when there is nothing left to wait for, which includes a process that never
    // started. False means the time ran out with the process still running; killing it is up to
    // the caller.
    bool Process::waitForExit (int milliseconds)
    {
        if (! started() || reaped)
            return true;

        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        for (;;)
        {
            // Asked before the deadline is checked, so even a wait of 0 ms notices a process that
            // has already ended.
            if (waitpid (pid, &status, WNOHANG) == pid)
            {
                // Once waited for, the pid is free for the system to give to another process, so
                // it must not be waited for or signalled again.
                reaped = true;
                return true;
            }

            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    }

    void Process::kill()
    {
        if (! started() || reaped)
            return;

        // The negative pid addresses the whole group, so tools that the command started itself die
        // with it. The wait afterwards returns soon, because SIGKILL cannot be caught or ignored.
        killed = true;
        ::kill (-pid, SIGKILL);
        waitpid (pid, &status, 0);
        reaped = true;
    }

    Run Process::result() const
    {
        Run run;

        if (! started())
        {
            run.output = spawnError;
            return run;
        }

        run.timedOut = killed;

        // For a killed or still running process the exit code and signal keep Run's defaults: the
        // SIGKILL came from the harness and says nothing about the command.
        if (reaped && ! killed)
        {
            if (WIFEXITED (status))
                run.exitCode = WEXITSTATUS (status);
            else if (WIFSIGNALED (status))
                run.signal = WTERMSIG (status);
        }

        run.output = log.loadFileAsString();
        return run;
    }

    void makeFolder (const juce::File& folder)
    {
        std::error_code error;
        // Creates missing parents too and accepts a folder that already exists. With the error
        // code passed in, a failure does not throw but is reported by the check below.
        std::filesystem::create_directories (folder.getFullPathName().toStdString(), error);
        EXPECT_TRUE (folder.isDirectory()) << "cannot make " << folder.getFullPathName() << ": " << error.message();
    }

    void expectNoPluginChecks (const Run& run, const juce::String& command, const juce::StringArray& hostFaults)
    {
        auto lines = juce::StringArray::fromLines (run.output);

        // Removes only lines that match entirely, so the same assertion at another place still
        // counts. This way a known fault of the host can be allowed without hiding one of the
        // plug-in's.
        for (const auto& place : hostFaults)
            lines.removeString ("JUCE Assertion failure in " + place);

        const auto output = lines.joinIntoString ("\n");

        for (auto* check : { "JUCE Assertion failure", "Leaked objects" })
            EXPECT_FALSE (output.contains (check)) << command << " printed \"" << check << "\":\n"
                                                   << output;
    }

    //==============================================================================
    std::optional<vyx::host::Audio> readExport (const juce::File& folder)
    {
        const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.wav");

        // With none or several files it would be unclear which export to check, so both are
        // failures. The empty result lets the caller stop.
        if (files.size() != 1)
        {
            ADD_FAILURE() << "expected one WAV file in " << folder.getFullPathName() << ", found " << files.size();
            return {};
        }

        auto audio = vyx::host::readAudioFile (files[0]);

        if (audio.failed())
        {
            ADD_FAILURE() << audio.getErrorMessage();
            return {};
        }

        return audio.take();
    }

    // Returns the largest difference between the measured and the expected gain over both
    // channels. The tremolo's phase at the start of the export is unknown, so it is fitted first,
    // from the left channel alone; the right channel then has to match without a fit of its own.
    double worstGainError (const vyx::host::Audio& audio, float input, Settings settings)
    {
        const auto& buffer = audio.buffer;
        const auto depth = settings.depth / 100.0;
        // In cycles: a stereo setting of 100 puts the right channel half a cycle ahead, 50 a
        // quarter.
        const auto lead = settings.stereo / 100.0 * 0.5;
        const auto step = settings.rate / audio.sampleRate;
        const auto numSamples = buffer.getNumSamples();

        // Infinity fails any upper limit a test sets. A depth of 0 has to be caught because the
        // fit divides by it, and a constant gain shows no phase.
        if (buffer.getNumChannels() != 2 || numSamples == 0 || depth <= 0.0)
            return std::numeric_limits<double>::infinity();

        // The left gain is 1 - depth (0.5 + 0.5 sin (2 pi (p0 + n step))); its sine part is
        // a cos (2 pi n step) + b sin (2 pi n step) with a = sin (2 pi p0) and b = cos (2 pi p0):
        // a least-squares fit of a and b gives the starting phase p0.
        double cc = 0.0, cs = 0.0, ss = 0.0, yc = 0.0, ys = 0.0;

        for (int n = 0; n < numSamples; ++n)
        {
            const auto gain = buffer.getSample (0, n) / input;
            // Turns the gain back into the sine between -1 and 1. At a depth of 0.6, a gain of 1
            // gives -1, 0.7 gives 0 and 0.4 gives 1.
            const auto y = (1.0 - gain) / depth * 2.0 - 1.0;
            const auto c = std::cos (twoPi * n * step), s = std::sin (twoPi * n * step);
            cc += c * c;
            cs += c * s;
            ss += s * s;
            yc += y * c;
            ys += y * s;
        }

        // Solves the two normal equations a cc + b cs = yc and a cs + b ss = ys by Cramer's rule.
        // For 5 Hz over 48000 samples at 48 kHz, five whole cycles, cc and ss are 24000 and cs is
        // about 0, so a is simply yc / 24000.
        const auto determinant = cc * ss - cs * cs;
        const auto a = (yc * ss - ys * cs) / determinant;
        const auto b = (ys * cc - yc * cs) / determinant;
        // Only the ratio of a and b is used. A wrong depth would change their size, which is
        // dropped here and so shows up as an error in the comparison below.
        const auto startPhase = std::atan2 (a, b) / twoPi;

        double worst = 0.0;

        for (int n = 0; n < numSamples; ++n)
        {
            const auto phase = startPhase + n * step;

            for (int channel = 0; channel < 2; ++channel)
            {
                // At a depth of 80 and a stereo setting of 100, the right channel expects a gain
                // of 1 where the left is at its lowest, 0.2.
                const auto expected = 1.0 - depth * (0.5 + 0.5 * std::sin (twoPi * (phase + (channel == 1 ? lead : 0.0))));
                worst = std::max (worst, std::abs (buffer.getSample (channel, n) / input - expected));
            }
        }

        return worst;
    }

    void expectSettings (const std::vector<Control>& controls, Settings expected, const juce::String& context)
    {
        SCOPED_TRACE (context.toStdString());
        // Guards the indexing below, but leaves only this function: the calling test goes on. The
        // controls are expected in the order rate, depth, stereo, and further ones are ignored.
        ASSERT_GE (controls.size(), 3u);
        EXPECT_NEAR (controls[0].value, rateControl (expected.rate), 1.0e-4);
        EXPECT_NEAR (controls[1].value, percentControl (expected.depth), 1.0e-4);
        EXPECT_NEAR (controls[2].value, percentControl (expected.stereo), 1.0e-4);
    }

    // Converts hertz to the host's 0 to 1 control value: 0.1 Hz gives 0, 4.075 Hz gives 0.5 and 16
    // Hz gives 1. Below 0.1 Hz the root is of a negative number and the result is not a number.
    double rateControl (double hertz)
    {
        // The rate's range is 0.1 to 16 Hz with a skew of 0.5 (finer steps at the slow end).
        return std::sqrt ((hertz - 0.1) / (16.0 - 0.1));
    }

    double percentControl (double percent)
    {
        return percent / 100.0;
    }
} // namespace dawtest
