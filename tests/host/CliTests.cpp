// vyx-host as a user runs it: exit codes, messages, and what it leaves on disk.

#include "HostTestHelpers.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hosttest
{
    namespace
    {
        /** What a run on a pseudo-terminal gave: the terminal's text, and stderr's if it went to a file. */
        struct TerminalRun
        {
            // Stays -1 when no pseudo-terminal could be opened, and is set to -1 when a signal
            // ended the child. A real exit status lies from 0 to 255, so neither case can be taken
            // for one.
            int exitCode = -1;
            juce::String terminal, stderrFile;
        };

        /** Runs vyx-host with stdout on a pseudo-terminal and stderr on the same terminal or in a
            file, with extra "NAME=VALUE" entries in its environment. */
        TerminalRun runHostOnTerminal (const juce::StringArray& args, bool stderrOnTerminal, const juce::StringArray& environment)
        {
            // The object reserves a name and deletes the file in its destructor, so the text has
            // to be read before this function returns. When stderr goes to the terminal nothing
            // creates the file, and loading it gives an empty string.
            const juce::TemporaryFile stderrFile (".txt");
            const auto stderrPath = stderrFile.getFile().getFullPathName().toStdString();

            // Everything the child needs is made before the fork: after it, only exec-safe calls.
            std::vector<std::string> argStrings { hostTool().toStdString() }, envStrings;

            for (const auto& arg : args)
                argStrings.push_back (arg.toStdString());

            // `environ` ends with a null pointer, which stops the loop. The inherited entries are
            // copied because `execve` gives the child exactly the list it is handed: without them
            // it would start with the extra entries alone.
            for (auto** e = environ; *e != nullptr; ++e)
                envStrings.emplace_back (*e);

            for (const auto& entry : environment)
                envStrings.push_back (entry.toStdString());

            // These arrays hold pointers into the strings above, so both string vectors must be
            // complete before the first pointer is taken. A later `push_back` could move the
            // strings and leave the pointers dangling.
            std::vector<char*> argv, envp;

            for (auto& a : argStrings)
                argv.push_back (a.data());

            for (auto& e : envStrings)
                envp.push_back (e.data());

            // `execve` takes no counts: it finds the end of either array by its null pointer.
            argv.push_back (nullptr);
            envp.push_back (nullptr);

            int master = -1, slave = -1;

            // On failure the default result goes back with exit code -1, which a caller that
            // expects 0 sees as a failed run.
            if (openpty (&master, &slave, nullptr, nullptr, nullptr) != 0)
                return {};

            const auto pid = fork();

            if (pid == 0)
            {
                // Gives the child a session of its own, so that it no longer belongs to the
                // terminal the tests may have been started from.
                setsid();
                dup2 (slave, STDIN_FILENO);
                dup2 (slave, STDOUT_FILENO);
                // With stderr in a file, the child finds a terminal on stdout but none on stderr.
                // That is the mixed case in which the progress test expects no progress.
                dup2 (stderrOnTerminal ? slave : open (stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
                // The child talks through descriptors 0 to 2 from here on. Closing the two
                // originals means that it holds the terminal open by its standard streams alone,
                // and lets go of it when it ends.
                close (master);
                close (slave);
                execve (argv[0], argv.data(), envp.data());
                // Reached only if `execve` failed, since on success it does not return. `_exit`
                // skips the exit handlers and the stream buffers copied from the test process,
                // which would otherwise run or be flushed a second time; 127 is the shell's code
                // for a command not found.
                _exit (127);
            }

            // The parent must give up its own copy of the slave side. While any copy is open, the
            // master reports no end, and the loop below would sit out its whole minute after the
            // child had gone.
            close (slave);
            TerminalRun run;
            juce::MemoryOutputStream text;
            char buffer[4096];

            // The terminal reads until the child is gone (then Linux reports EIO), or a minute.
            for (pollfd p { master, POLLIN, 0 }; poll (&p, 1, 60000) > 0;)
            {
                // Zero or a negative count both mean that no more text will come: on Linux the
                // usual end is -1 with EIO, once the last slave descriptor is closed. What was
                // read before that is kept.
                const auto n = read (master, buffer, sizeof (buffer));

                if (n <= 0)
                    break;

                text.write (buffer, (size_t) n);
            }

            close (master);
            int status = 0;
            // Collects the child's status and removes its process entry. It comes after the
            // reading, because a child that fills the terminal's buffer blocks until someone
            // reads, and would never end if it were waited for first.
            waitpid (pid, &status, 0);

            run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
            // A terminal by default turns each "\n" written to it into "\r\n", so callers search
            // this text for fragments instead of comparing it as a whole.
            run.terminal = text.toString();
            run.stderrFile = stderrFile.getFile().loadFileAsString();

            // A sanitizer's report counts as a failure here even if the exit code is the one the
            // test expects. Both texts are searched, since stderr may have gone to either place.
            for (auto* report : sanitizerReports)
                if ((run.terminal + run.stderrFile).contains (report))
                    ADD_FAILURE() << "vyx-host " << args.joinIntoString (" ") << " reported \"" << report << "\":\n"
                                  << run.terminal << run.stderrFile;

            return run;
        }

        /** A scratch folder with the files the bad invocations need. */
        struct Scratch
        {
            // The members below are initialised before this body runs, so the folder already
            // exists. The two bundles fail at different stages: Fake.vst3 has the expected folders
            // and a binary that is no library, so it is found and then fails to load, while
            // Empty.vst3 has no contents and is not taken for a bundle at all.
            Scratch()
            {
                fakeBundle.getChildFile ("Contents/x86_64-linux").createDirectory();
                fakeBundle.getChildFile ("Contents/x86_64-linux/Fake.so").replaceWithText ("not a shared library");
                emptyBundle.createDirectory();
                notAudio.replaceWithText ("RIFF? no, just text");

                // A well-formed file of 100 silent frames. It can be read, so a render of it gets
                // as far as the channel count, which the plug-in refuses.
                Audio five;
                five.sampleRate = 48000.0;
                five.buffer.setSize (5, 100);
                five.buffer.clear();
                // An EXPECT, because the ASSERT macros return from the function they stand in,
                // which a constructor does not allow.
                EXPECT_TRUE (writeAudioFile (fiveChannels, five).wasOk());
            }

            /** Replaces {bundle}, {dir} and {existing} in an argument. */
            juce::String expand (const juce::String& arg) const
            {
                return arg.replace ("{bundle}", bundle().getFullPathName())
                    .replace ("{dir}", folder.getFullPathName())
                    .replace ("{existing}", existing.getFullPathName());
            }

            // Must stay the first member: members are initialised in the order of their
            // declaration, `folder` takes its path from this one, and the files below take theirs
            // from `folder`.
            juce::TemporaryFile temporary;
            // `temporary` only reserves a name, so the folder is made while this member is
            // initialised. The constructor's body can then write straight into it.
            juce::File folder = [&]
            { auto f = temporary.getFile(); f.createDirectory(); return f; }();
            juce::File fakeBundle = folder.getChildFile ("Fake.vst3");
            juce::File emptyBundle = folder.getChildFile ("Empty.vst3");
            juce::File notAudio = folder.getChildFile ("not-audio.wav");
            juce::File fiveChannels = folder.getChildFile ("five.wav");
            juce::File existing = folder.getChildFile ("existing.wav");
        };

        TEST (HostCli, VersionIsThePlugInsVersion)
        {
            // Loads the plug-in into the test process too, so that the expected version comes from
            // the bundle itself and needs no change here when the version does.
            Loaded loaded;
            ASSERT_NE (loaded.module, nullptr);
            const auto classes = loaded.module->getClasses();
            ASSERT_FALSE (classes.empty());

            const auto result = runHost ({ "--version" });
            EXPECT_EQ (result.exitCode, 0);
            // Compares the whole output, so one extra line, such as a warning, fails the test as
            // well.
            EXPECT_EQ (result.output, "vyx-host " + classes.front().version + "\n");
        }

        // Each case is one command line that must fail. Beyond the code and the message, the test
        // checks the disk twice: the earlier output keeps its text, and the folder gains no file,
        // whether a half-written render or a temporary one.
        TEST (HostCli, BadInvocationsFailClearlyAndKeepExistingOutput)
        {
            struct Case
            {
                // Split at spaces, so no argument in the table can contain one. An option takes
                // the word after it: in `--save-state {existing}` the path becomes the option's
                // value, only the bundle is left over, and the message asks for BUNDLE OUT.
                const char* args;
                // In this table 2 stands for a command line that makes no sense (a wrong count, an
                // unknown name, a value out of range), 3 for a bundle or an input path that is
                // missing or does not load, and 4 for an audio, state or image file that cannot be
                // read or written.
                int exitCode;
                // A part of the output, not all of it, so an entry can be as short as the option's
                // name where the wording does not matter.
                const char* message;
            };

            // Every render writes to {existing}, which must survive each failure unchanged.
            const Case cases[] = {
                { "", 2, "usage:" },
                { "frobnicate {bundle}", 2, "unknown command 'frobnicate'" },
                { "info", 2, "info needs exactly one BUNDLE" },
                { "info {dir}/missing.vst3", 3, "no such file or directory" },
                { "info {dir}/not-audio.wav", 3, "not a VST3 bundle" },
                { "info {dir}/Empty.vst3", 3, "not a VST3 bundle" },
                { "info {dir}/Fake.vst3", 3, "the plug-in failed to load" },
                { "render {dir}/missing.vst3 --signal noise {existing}", 3, "no such file or directory" },
                { "render {dir}/Fake.vst3 --signal noise {existing}", 3, "the plug-in failed to load" },
                { "render {bundle} --signal noise --program Nope {existing}", 2, "unknown program 'Nope'" },
                { "render {bundle} --signal noise --program 5 {existing}", 2, "unknown program '5'" },
                { "render {bundle} --signal noise --set nope=1 {existing}", 2, "unknown parameter 'nope'" },
                { "render {bundle} --signal noise --set 12345=1 {existing}", 2, "unknown parameter '12345'" },
                { "render {bundle} --signal noise --set bypass=1 {existing}", 2, "is ambiguous" },
                { "render {bundle} --signal noise --set rate=20 {existing}", 2, "value out of range: rate=20" },
                { "render {bundle} --signal noise --set rate=0.05 {existing}", 2, "value out of range" },
                { "render {bundle} --signal noise --set depth=-1 {existing}", 2, "value out of range" },
                { "render {bundle} --signal noise --set 773352680=2 {existing}", 2, "value out of range" },
                { "render {bundle} --signal noise --set 1886548852=Loud {existing}", 2, "invalid value" },
                { "render {bundle} --signal noise --set rate=fast {existing}", 2, "invalid value" },
                { "render {bundle} --signal noise --set rate {existing}", 2, "expected ID=VALUE" },
                { "render {bundle} --signal noise --set rate=1.2.3 {existing}", 2, "invalid value: rate=1.2.3" },
                { "render {bundle} --signal noise --set rate=2Hz {existing}", 2, "invalid value: rate=2Hz" },
                { "render {bundle} --signal noise --set rate=e {existing}", 2, "invalid value: rate=e" },
                { "render {bundle} --signal noise --set 773352680=0.5 {existing}", 2, "takes a whole number from 0 to 1" },
                { "render {bundle} --signal noise --seconds 2s {existing}", 2, "--seconds needs a number, got '2s'" },
                { "render {bundle} --signal noise --block 1.5 {existing}", 2, "--block must be a whole number" },
                { "render {bundle} --signal square {existing}", 2, "unknown signal 'square'" },
                { "render {bundle} --signal sine:0 {existing}", 2, "invalid signal" },
                { "render {bundle} --signal noise --seconds 0 {existing}", 2, "--seconds" },
                { "render {bundle} --signal noise --block 0 {existing}", 2, "--block" },
                { "render {bundle} --signal noise --bogus {existing}", 2, "unknown option --bogus" },
                { "render {bundle} {dir}/not-audio.wav {existing} --seconds 1", 2, "only go with --signal" },
                { "render {bundle} {dir}/not-audio.wav {existing}", 4, "cannot read audio file" },
                { "render {bundle} {dir}/missing.wav {existing}", 3, "cannot read audio file (no such file)" },
                { "render {bundle} --signal noise {dir}/no/such/folder/out.wav", 4, "folder does not exist" },
                { "render {bundle} --signal noise {dir}/out.mp3", 4, "no writer for '.mp3' files (use .wav, .aif, .aiff, .flac, .ogg or .opus)" },
                { "render {bundle} --signal noise {dir}/out.m4a", 4, "no writer for '.m4a' files" },
                { "render {bundle} --signal noise {dir}/out", 4, "no extension names its format" },
                { "render {bundle} {dir}/not-audio.wav {dir}/out.flac", 4, "not a WAV, AIFF, FLAC, Ogg-Vorbis or MP3 file" },
                { "render {bundle} {dir}/five.wav {dir}/out.wav", 4, "does not accept 5 channel(s)" },
                { "render {bundle} --signal noise --load-state {dir}/missing.state {existing}", 4, "cannot read the saved state" },
                { "render {bundle} --signal noise --load-state {dir} {existing}", 4, "cannot read the saved state" },
                { "render {bundle} --signal noise --save-state {dir}/no/such/folder/s.state {existing}", 4, "folder does not exist" },
                { "render {bundle} --signal noise --save-state {existing}", 2, "render with --signal needs BUNDLE OUT" },
                { "plot", 2, "plot needs BUNDLE OUT.png" },
                { "plot {dir}/missing.vst3 {dir}/out.png", 3, "no such file or directory" },
                { "plot {bundle} {dir}/out.jpg", 4, "plot writes PNG images" },
                { "plot {bundle} {dir}/no/such/folder/out.png", 4, "folder does not exist" },
                { "plot {bundle} {dir}/out.png --seconds 0", 2, "--seconds must be above 0" },
                { "plot {bundle} {dir}/out.png --seconds 61", 2, "at most 60" },
                { "plot {bundle} {dir}/out.png --block 64", 2, "unknown option --block" },
                { "plot {bundle} {dir}/out.png --program Nope", 2, "unknown program 'Nope'" },
                { "plot {bundle} {dir}/out.png --set rate=99", 2, "value out of range: rate=99" },
                { "snapshot {dir}/missing.vst3 {dir}/out.png", 3, "no such file or directory" },
                { "snapshot {bundle} {dir}/out.png --size big", 2, "--size needs WIDTHxHEIGHT" },
                { "snapshot {bundle} {dir}/out.png --hold -1", 2, "--hold must be from 0 to 600 seconds" },
            };

            Scratch scratch;
            const juce::String original ("an earlier render that must survive");

            for (const auto& c : cases)
            {
                SCOPED_TRACE (c.args);
                // Written afresh for every case, so that one failure that destroys the file does
                // not make the cases after it fail too.
                scratch.existing.replaceWithText (original);

                juce::StringArray args;
                // No quote characters are given, so quotes would stay in the arguments. An empty
                // string ends as no arguments at all, which is the first case: vyx-host run bare
                // prints its usage.
                args.addTokens (c.args, " ", "");
                args.removeEmptyStrings();

                // The placeholders are filled in after the split, so a bundle or temporary path
                // that contains a space still arrives as one argument.
                for (auto& arg : args)
                    arg = scratch.expand (arg);

                const auto result = runHost (args);
                EXPECT_EQ (result.exitCode, c.exitCode) << result.output;
                EXPECT_TRUE (result.output.contains (c.message)) << result.output;
                EXPECT_EQ (scratch.existing.loadFileAsString(), original);
                // Counts files directly in the folder: the two fake bundles are folders and do not
                // count. A render that leaves its output or a temporary file behind makes it four.
                EXPECT_EQ (scratch.folder.findChildFiles (juce::File::findFiles, false).size(), 3)
                    << "nothing written beside existing.wav, not-audio.wav and five.wav";
            }
        }

        // Progress is for someone watching, so it needs both a terminal on stderr and a render
        // that has run for long enough. The cases change one condition at a time, starting from
        // the one that meets both.
        TEST (HostCli, ProgressOnlyOnATerminalAndOnlyForLongRenders)
        {
            // VYX_HOST_PROGRESS_AFTER=0 lets a short render count as long.
            enum class Where
            {
                terminal, // stdout and stderr on a pseudo-terminal
                stdoutOnTerminal, // stderr in a file
                pipes
            };

            struct Case
            {
                Where where;
                const char* after;
                bool progress;
            };

            const Case cases[] = { { Where::terminal, "0", true },
                                   { Where::terminal, "3600", false }, // a render shorter than the wait shows none
                                   { Where::stdoutOnTerminal, "0", false },
                                   { Where::pipes, "0", false } };

            for (const auto& c : cases)
            {
                // The loop variable is a reference into the array, so its address less the array's
                // start is the case's index, from 0 to 3.
                SCOPED_TRACE ("case " + std::to_string (&c - cases));
                const juce::TemporaryFile output (".wav");
                const juce::StringArray args { "render", bundle().getFullPathName(), "--signal", "noise", "--seconds", "2", output.getFile().getFullPathName() };
                const auto environment = juce::StringArray { "VYX_HOST_PROGRESS_AFTER=" + juce::String (c.after) };

                juce::String seen;
                int exitCode = -1;

                if (c.where == Where::pipes)
                {
                    // Here the variable reaches vyx-host through the test's own environment, which
                    // the child inherits. It is removed straight after the run, or later runs from
                    // this process would count every render as long.
                    setenv ("VYX_HOST_PROGRESS_AFTER", c.after, 1);
                    const auto run = runHost (args);
                    unsetenv ("VYX_HOST_PROGRESS_AFTER");
                    seen = run.output;
                    exitCode = run.exitCode;
                }
                else
                {
                    const auto run = runHostOnTerminal (args, c.where == Where::terminal, environment);
                    // Joined so that the checks below find progress on whichever of the two it was
                    // written to.
                    seen = run.terminal + run.stderrFile;
                    exitCode = run.exitCode;
                }

                // Ends the test at the first run that fails, since missing progress says nothing
                // about a render that did not finish.
                ASSERT_EQ (exitCode, 0) << seen;
                EXPECT_TRUE (seen.contains ("wrote ")) << seen;
                EXPECT_EQ (seen.contains ("rendering 2.0 s of audio: 100%"), c.progress) << seen;
                // Not one percent sign may appear where no progress is due, which also catches a
                // line that stopped before 100%. This works because the command above has no
                // `--set`: that option reports its value with a percent sign, as in "set Depth =
                // 100%".
                EXPECT_EQ (seen.contains ("%"), c.progress) << seen;
            }
        }

        // A fresh instance has a depth of 60 %, while its first program sets 40 %. If the host
        // skipped a program because it was already the current one, the state would show
        // depth=60.0 and the first two cases would fail.
        TEST (HostCli, EveryProgramIsAppliedEvenTheCurrentOne)
        {
            // A fresh instance's current program is the first one: asked for, it must still set its values.
            const struct
            {
                // A name or an index counted from 0: "Gentle" and "0" are the same program, so
                // they expect the same depth.
                const char* program;
                const char* state;
            } cases[] { { "Gentle", "depth=40.0" }, { "0", "depth=40.0" }, { "Wide Pan", "depth=70.0" } };

            for (const auto& c : cases)
            {
                Scratch scratch;
                const auto result = runHost ({ "render", bundle().getFullPathName(), "--signal", "noise", "--seconds", "0.1",
                                               "--program", c.program, scratch.existing.getFullPathName() });
                ASSERT_EQ (result.exitCode, 0) << result.output;
                EXPECT_TRUE (result.output.contains (c.state)) << c.program << "\n"
                                                               << result.output;
            }
        }

        // One run saves a state, two more load it. Loaded alone, the state must give the same
        // values and the same samples; with a `--set` beside it, the setting must win for its own
        // parameter and leave the others as they were saved.
        TEST (HostCli, ASavedStateRestoresAsAProjectDoesAndSettingsGoOverIt)
        {
            Scratch scratch;
            const auto saved = scratch.folder.getChildFile ("saved.state");
            // The runs differ in their options and output file alone, so a difference between two
            // renders can come only from the options. The output path goes last, after whatever
            // the options add.
            const auto render = [&] (const juce::StringArray& options, const juce::File& output)
            {
                juce::StringArray args { "render", bundle().getFullPathName(), "--signal", "noise", "--seconds", "0.25" };
                args.addArray (options);
                args.add (output.getFullPathName());
                return runHost (args);
            };
            // Cuts out what follows "state: " up to the end of that line, so that a single
            // comparison covers every value the host prints there.
            const auto stateLine = [] (const juce::String& output)
            { return output.fromFirstOccurrenceOf ("state: ", false, false).upToFirstOccurrenceOf ("\n", false, false); };

            const auto first = scratch.folder.getChildFile ("first.wav");
            // The depth is set on top of the program, so the saved state matches neither a fresh
            // instance, whose depth is 60 %, nor a run that restores the program and forgets the
            // changed value.
            const auto saving = render ({ "--program", "Auto-Pan", "--set", "depth=55", "--save-state", saved.getFullPathName() }, first);
            ASSERT_EQ (saving.exitCode, 0) << saving.output;
            // Checked before any loading, so that an empty state file is reported here and not as
            // a failed restore.
            ASSERT_GT (saved.getSize(), 0);

            const struct
            {
                juce::StringArray options;
                const char* differs; // what the state shows other than the saved one's, if anything
            } cases[] { { { "--load-state", saved.getFullPathName() }, nullptr },
                        { { "--load-state", saved.getFullPathName(), "--set", "depth=10" }, "depth=10.0" } };

            for (const auto& c : cases)
            {
                SCOPED_TRACE (c.options.joinIntoString (" "));
                const auto again = scratch.folder.getChildFile ("again.wav");
                const auto restoring = render (c.options, again);
                ASSERT_EQ (restoring.exitCode, 0) << restoring.output;

                if (c.differs == nullptr)
                {
                    EXPECT_EQ (stateLine (restoring.output), stateLine (saving.output));
                    // Compares the files byte for byte. This relies on `--signal noise` giving the
                    // same samples on each run; noise that changed from run to run would fail here
                    // with a perfect restore.
                    juce::MemoryBlock a, b;
                    first.loadFileAsData (a);
                    again.loadFileAsData (b);
                    EXPECT_TRUE (a == b) << "the restored state renders other samples";
                }
                else
                {
                    EXPECT_TRUE (stateLine (restoring.output).contains (c.differs)) << restoring.output;
                    // The stereo value came with the saved program and no option in this case
                    // names it, so finding it shows that `--set` changed one value of the loaded
                    // state and did not replace the whole.
                    EXPECT_TRUE (stateLine (restoring.output).contains ("stereo=100.0")) << restoring.output;
                }
            }
        }

        TEST (HostCli, RenderWritesFloatWavAndReportsPeaks)
        {
            Scratch scratch;
            // The counterpart of the failing invocations: a render that succeeds does replace the
            // file that was there.
            scratch.existing.replaceWithText ("replaced by the render");

            const auto result = runHost ({ "render", bundle().getFullPathName(), "--signal", "impulse", "--seconds", "0.5",
                                           "--sample-rate", "44100", "--program", "Choppy", "--set", "depth=100",
                                           scratch.existing.getFullPathName() });
            ASSERT_EQ (result.exitCode, 0) << result.output;

            // The impulse meets the LFO at phase 0, where the gain is 1 - depth / 2.
            EXPECT_TRUE (result.output.contains ("set Program = Choppy")) << result.output;
            // The setting has to be applied after the program, whatever their order inside the
            // host: if the program came last, its own depth would decide the output peak below.
            EXPECT_TRUE (result.output.contains ("set Depth = 100%")) << result.output;
            EXPECT_TRUE (result.output.contains ("input peak:  1.000000")) << result.output;
            // The impulse's peak of 1 times the gain at depth 100 %: 1 - 1.00 / 2 = 0.5.
            EXPECT_TRUE (result.output.contains ("output peak: 0.500000")) << result.output;

            // Opened through JUCE's reader directly, because the checks need the stored bit depth
            // and sample type, not just the samples.
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (scratch.existing));
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (reader->sampleRate, 44100.0);
            EXPECT_EQ (reader->numChannels, 2u);
            EXPECT_EQ (reader->bitsPerSample, 32u);
            EXPECT_TRUE (reader->usesFloatingPointData);
            // 0.5 s at 44,100 Hz is 22,050 frames: the render is as long as its input, with no
            // tail added.
            EXPECT_EQ (reader->lengthInSamples, 22050);
        }

        // No option names a rate or a channel count, and the file's are unlike the stereo and 44.1
        // or 48 kHz used elsewhere, so a fixed default in the host would show up here.
        TEST (HostCli, RenderUsesTheFilesRateAndChannels)
        {
            Scratch scratch;
            const auto input = scratch.folder.getChildFile ("mono.wav");
            Audio mono;
            mono.sampleRate = 22050.0;
            mono.buffer.setSize (1, 1000);
            mono.buffer.clear();
            mono.buffer.setSample (0, 0, 0.25f);

            const auto written = writeAudioFile (input, mono);
            ASSERT_TRUE (written.wasOk()) << written.getErrorMessage();

            const auto output = scratch.folder.getChildFile ("mono-out.wav");
            // 1000 frames in blocks of 64 make 15 full blocks and one of 40, so the frame count
            // below also shows that the short last block is neither dropped nor filled up to 64.
            const auto result = runHost ({ "render", bundle().getFullPathName(), input.getFullPathName(), output.getFullPathName(), "--block", "64" });
            ASSERT_EQ (result.exitCode, 0) << result.output;

            const auto rendered = readAudioFile (output);
            ASSERT_TRUE (rendered.wasOk()) << rendered.getErrorMessage();
            EXPECT_EQ (rendered->sampleRate, 22050.0);
            EXPECT_EQ (rendered->buffer.getNumChannels(), 1);
            EXPECT_EQ (rendered->buffer.getNumSamples(), 1000);
            // 0.25 * 0.7 = 0.175. The tolerance allows for rounding in single precision.
            EXPECT_NEAR (rendered->buffer.getSample (0, 0), 0.25f * 0.7f, 1.0e-6f); // default depth 60 %: gain 0.7 at phase 0
        }

        TEST (HostCli, AnOutputsFormatIsItsLastExtensionWhateverBytesItsNameHolds)
        {
            const struct
            {
                // A hex escape swallows every hex digit that follows it, so a new name needs
                // another kind of character right after one; the dot does that here.
                const char* name; // bytes as the file system holds them
                const char* magic; // how the written file begins
            } cases[] = {
                { "caf\xe9.wav", "RIFF" }, // é in Latin-1, no UTF-8
                { "caf\xe9.flac", "fLaC" },
                { "\xff\xfe.aiff", "FORM" },
                { "take.flac.wav", "RIFF" },
                { "caf\xc3\xa9.AIF", "FORM" }, // é in UTF-8, the extension in capitals
            };

            Scratch scratch;

            for (const auto& c : cases)
            {
                SCOPED_TRACE (c.name);
                // Joined as plain bytes, since these names are not all valid UTF-8. The same
                // string is used to open and remove the file below.
                const auto path = scratch.folder.getFullPathName().toStdString() + "/" + c.name;
                const auto result = runHost ({ "render", bundle().getFullPathName(), "--signal", "noise", "--seconds", "0.1", juce::String::fromUTF8 (path.c_str()) });
                EXPECT_EQ (result.exitCode, 0) << result.output;

                // The file under exactly those bytes, and nothing else beside the scratch files.
                char head[4] {};
                auto* file = std::fopen (path.c_str(), "rb");
                // Stops the test if the file is not there under this name, as the calls below need
                // an open file.
                ASSERT_NE (file, nullptr);
                EXPECT_EQ (std::fread (head, 1, sizeof (head), file), sizeof (head));
                std::fclose (file);
                // Built with a length, because the four bytes have no terminating null.
                EXPECT_EQ (std::string (head, sizeof (head)), c.magic);
                // Removed before the count, so that the number below is the same for each case.
                std::remove (path.c_str());
                // Two here, not three: not-audio.wav and five.wav. This test names existing.wav
                // but does not write it.
                EXPECT_EQ (scratch.folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no).size(), 2);
            }
        }

        TEST (HostCli, AWavOnAPipeRenders)
        {
            Scratch scratch;
            const auto input = scratch.folder.getChildFile ("in.wav");
            ASSERT_EQ (runHost ({ "render", bundle().getFullPathName(), "--signal", "noise", "--seconds", "0.1", input.getFullPathName() }).exitCode, 0);

            const auto output = scratch.folder.getChildFile ("out.wav");
            // The words after the script become its $0, $1, $2 and $3: the host, the input, the
            // bundle and the output. Passed like this, paths need no escaping inside the script. A
            // pipeline ends with the status of its last command, so the exit code is the host's
            // and not that of `cat`.
            const auto result = runProgram ({ "sh", "-c", "cat \"$1\" | \"$0\" render \"$2\" /dev/stdin \"$3\" --set depth=0", hostTool(), input.getFullPathName(),
                                              bundle().getFullPathName(), output.getFullPathName() });
            ASSERT_EQ (result.exitCode, 0) << result.output;

            // Depth 0 passes the input through: the same samples, read from the pipe in one pass.
            const auto in = readAudioFile (input);
            const auto out = readAudioFile (output);
            ASSERT_TRUE (in.wasOk() && out.wasOk());
            // The lengths must agree before the loop, which runs over the input's length and reads
            // the output at the same positions.
            ASSERT_EQ (out->buffer.getNumSamples(), in->buffer.getNumSamples());

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < in->buffer.getNumSamples(); ++i)
                    ASSERT_EQ (out->buffer.getSample (ch, i), in->buffer.getSample (ch, i));

            // What no reader takes from a pipe is refused, naming the pipe and libsndfile's reason.
            const auto refused = runProgram ({ "sh", "-c", "head -c 4096 /dev/urandom | \"$0\" render \"$1\" /dev/stdin \"$2\"", hostTool(),
                                               bundle().getFullPathName(), scratch.folder.getChildFile ("refused.wav").getFullPathName() });
            // The same code as for a damaged file on disk; again it is the host's, as the last
            // command of the pipeline.
            EXPECT_EQ (refused.exitCode, 4) << refused.output;
            EXPECT_TRUE (refused.output.contains ("(a pipe or a device that holds no audio it reads: ")) << refused.output;
            EXPECT_FALSE (scratch.folder.getChildFile ("refused.wav").exists());
        }

        /** How the tests see a program end: a crash must never read as success, and a program
            that hangs must not hold the test past its time. */
        TEST (HostCli, TheTestsSeeHowAProgramEnded)
        {
            struct Case
            {
                const char* name;
                juce::StringArray command;
                // `seconds` is the time the program may take. The expected code is its own status
                // if it ended by itself, 128 plus the signal's number if one killed it (SIGSEGV is
                // 11 on Linux, so 139), 127 if it was not found and -1 if it ran out of time.
                int seconds, exitCode;
                // The exact text of both streams together. What was written before a crash must
                // still be there, as it is often the only hint at the cause.
                const char* output;
            };

            const Case cases[] = {
                { "exits 0, writing to both streams", { "sh", "-c", "echo out; echo err >&2" }, 10, 0, "out\nerr\n" },
                { "exits 3", { "sh", "-c", "exit 3" }, 10, 3, "" },
                { "killed by SIGFPE", { "sh", "-c", "kill -FPE $$" }, 10, 128 + SIGFPE, "" },
                { "killed by SIGSEGV after writing", { "sh", "-c", "echo written; kill -SEGV $$" }, 10, 128 + SIGSEGV, "written\n" },
                { "runs past its time", { "sleep", "30" }, 1, -1, "" },
                { "not found", { "vyx-no-such-program" }, 10, 127, "" },
            };

            for (const auto& c : cases)
            {
                SCOPED_TRACE (c.name);
                const auto started = juce::Time::getMillisecondCounterHiRes();
                const auto result = runProgram (c.command, c.seconds);
                EXPECT_EQ (result.exitCode, c.exitCode);
                EXPECT_EQ (result.output, juce::String (c.output));
                // Allows five seconds for starting and stopping. The `sleep 30` case has a limit
                // of 1 s and so must be back within 6: a helper that noticed the timeout but still
                // waited for the program to end would fail.
                EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, c.seconds * 1000.0 + 5000.0);
            }
        }
    } // namespace
} // namespace hosttest
