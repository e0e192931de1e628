#pragma once

#include "HostTestPaths.h"

#include "../support/Noise.h"
#include "CapturedStandardError.h"

#include "AudioFiles.h"
#include "HostedPlugin.h"
#include "SavedState.h"
#include "Settings.h"
#include "Vst3Interfaces.h"
#include "Vst3Module.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hosttest
{
    using namespace vyx::host;
    using test::Noise;

    /** A path compiled in, unless the environment names another: the package tests run these
        tests on the bundle and the host tool of a release package (tests/package). */
    inline juce::String pathFromEnvironment (const char* variable, const char* compiledIn)
    {
        const auto named = juce::SystemStats::getEnvironmentVariable (variable, {});
        return named.isNotEmpty() ? named : juce::String (compiledIn);
    }

    /** The bundle under test: the build's own, or the one VYX_TEST_BUNDLE names. */
    inline juce::File bundle()
    {
        return juce::File (pathFromEnvironment ("VYX_TEST_BUNDLE", VYX_TEST_BUNDLE));
    }

    /** The vyx-host under test: the build's own, or the one VYX_TEST_HOST_TOOL names. */
    inline juce::String hostTool()
    {
        return pathFromEnvironment ("VYX_TEST_HOST_TOOL", VYX_TEST_HOST_TOOL);
    }

    /** How each sanitizer's report begins (UBSan's is "file:line:column: runtime error: ..."). */
    inline const char* const sanitizerReports[] { "runtime error: ", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                                                  "WARNING: ThreadSanitizer", "ERROR: ThreadSanitizer" };

    /** What a run of a program gave. */
    struct RunResult
    {
        int exitCode = -1; // 128 + the signal's number when a signal ended it, as a shell says; -1 if it could not start or ran past its time
        juce::String output; // stdout and stderr
    };

    /** Runs a program (found on the PATH), its stdout and stderr into one pipe, for at most
        `seconds`, then kills it. Not JUCE's ChildProcess: that reports a program a signal
        ended (a crash) as exit code 0, and reads its output with no time limit. */
    inline RunResult runProgram (const juce::StringArray& command, int seconds = 60)
    {
        std::vector<std::string> words;

        for (const auto& word : command)
            words.push_back (word.toStdString());

        std::vector<char*> argv;

        for (auto& word : words)
            argv.push_back (word.data());

        argv.push_back (nullptr);

        int output[2];

        if (argv.size() < 2 || pipe (output) != 0)
            return {};

        const auto pid = fork();

        if (pid == 0)
        {
            dup2 (output[1], STDOUT_FILENO);
            dup2 (output[1], STDERR_FILENO);
            close (output[0]);
            close (output[1]);
            execvp (argv[0], argv.data());
            _exit (127);
        }

        close (output[1]);
        juce::MemoryOutputStream text;
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
        auto timedOut = false;

        for (char buffer[4096];;)
        {
            const auto left = (int) (deadline - juce::Time::getMillisecondCounterHiRes());
            pollfd ready { output[0], POLLIN, 0 };

            if (left <= 0 || poll (&ready, 1, left) == 0)
            {
                timedOut = true;
                break;
            }

            const auto n = read (output[0], buffer, sizeof (buffer));

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
                break;

            text.write (buffer, (size_t) n);
        }

        if (timedOut)
            kill (pid, SIGKILL);

        close (output[0]);
        int status = 0;
        waitpid (pid, &status, 0);

        RunResult result;
        result.output = text.toString();
        result.exitCode = timedOut ? -1 : (WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status));
        return result;
    }

    /** What runs a program as a user the file permissions hold for: a prefix for runHost. Root
        may read and write any file, so the tests as root run it as nobody; any other user is
        such a user already. */
    inline juce::StringArray asAnotherUser()
    {
        if (geteuid() != 0)
            return {};

        return { "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--" };
    }

    /** Copies of vyx-host, the bundle under test and the sanitizers' suppressions (which a
        sanitizer build reads at start) that another user can reach: the build's own may lie in a
        folder nobody else may enter, such as root's home (mode 700). Made once. */
    struct ReachableByAnyone
    {
        ReachableByAnyone()
        {
            folder.createDirectory();
            chmod (folder.getFullPathName().toRawUTF8(), 0755);
            const auto suppressions = juce::File (VYX_TEST_DATA).getParentDirectory().getSiblingFile ("sanitizers");
            const auto copied = runProgram ({ "cp", "-R", "--preserve=mode", hostTool(), bundle().getFullPathName(),
                                              suppressions.getFullPathName(), folder.getFullPathName() });
            EXPECT_EQ (copied.exitCode, 0) << copied.output;
            const auto opened = runProgram ({ "chmod", "-R", "a+rX", folder.getFullPathName() });
            EXPECT_EQ (opened.exitCode, 0) << opened.output;
        }

        /** The environment that points a sanitizer build at the copied suppressions. */
        juce::StringArray environment() const
        {
            const auto suppressions = folder.getChildFile ("sanitizers").getFullPathName();
            return { "env", "UBSAN_OPTIONS=suppressions=" + suppressions + "/ubsan.supp", "LSAN_OPTIONS=suppressions=" + suppressions + "/lsan.supp",
                     "TSAN_OPTIONS=suppressions=" + suppressions + "/tsan.supp" };
        }

        juce::TemporaryFile temporary;
        juce::File folder = temporary.getFile();
        juce::File tool = folder.getChildFile (juce::File (hostTool()).getFileName());
        juce::File copiedBundle = folder.getChildFile (bundle().getFileName());
    };

    /** Runs vyx-host with the arguments (see runProgram), after the words of `prefix` (a
        program that runs it in another folder or as another user: env -C, setpriv). As another
        user it runs copies of the tool and the bundle that user can reach. */
    inline RunResult runHost (const juce::StringArray& args, const juce::StringArray& prefix = {})
    {
        juce::StringArray command (prefix);

        if (prefix.contains ("setpriv"))
        {
            static const ReachableByAnyone reachable;
            command.addArray (reachable.environment());
            command.add (reachable.tool.getFullPathName());

            for (const auto& arg : args)
                command.add (arg == bundle().getFullPathName() ? reachable.copiedBundle.getFullPathName() : arg);
        }
        else
        {
            command.add (hostTool());
            command.addArray (args);
        }
        const auto result = runProgram (command);

        // In a sanitizer build the tool halts at its first report; whatever a test expects of the
        // run, a report fails it.
        for (auto* report : sanitizerReports)
            if (result.output.contains (report))
                ADD_FAILURE() << "vyx-host " << args.joinIntoString (" ") << " reported \"" << report << "\":\n"
                              << result.output;

        return result;
    }

    /** The VST3 IDs of the parameters, as the host lists them. */
    namespace ids
    {
        constexpr juce::uint32 rate = 3493088, depth = 95472323, stereo = 1255118840, bypass = 773352680;
        constexpr juce::uint32 hostBypass = 1652125811, program = 1886548852;
    } // namespace ids

    /** The bundle opened and one instance created through the raw VST3 interfaces. */
    struct Loaded
    {
        Loaded()
        {
            auto opened = Vst3Module::open (bundle());

            if (opened.wasOk())
            {
                module = opened.take();
                instance = createAnother();
            }
            else
            {
                ADD_FAILURE() << "cannot open " << bundle().getFullPathName() << ": " << opened.getErrorMessage();
            }
        }

        /** Another instance of the same module. */
        std::unique_ptr<Vst3Instance> createAnother() const
        {
            auto created = module->createInstance();

            if (created.failed())
            {
                ADD_FAILURE() << "cannot create an instance: " << created.getErrorMessage();
                return nullptr;
            }

            return created.take();
        }

        SavedState state() const
        {
            const auto block = instance->getState();
            EXPECT_TRUE (block.wasOk()) << block.getErrorMessage();
            return SavedState::parse (block.wasOk() ? *block : juce::MemoryBlock());
        }

        std::unique_ptr<Vst3Module> module;
        std::unique_ptr<Vst3Instance> instance;
    };

    /** The plain values of rate, depth and stereo in a saved state. */
    struct Values
    {
        double rate, depth, stereo;
    };

    inline void expectValues (const SavedState& state, Values expected, const juce::String& context)
    {
        SCOPED_TRACE (context.toStdString());
        EXPECT_NEAR (state.getValue ("rate").value_or (-1.0), expected.rate, 1.0e-4);
        EXPECT_NEAR (state.getValue ("depth").value_or (-1.0), expected.depth, 1.0e-4);
        EXPECT_NEAR (state.getValue ("stereo").value_or (-1.0), expected.stereo, 1.0e-4);
    }
} // namespace hosttest
