// render never loses a file of the user's: not the input, not a file they may not write, not an
// earlier output when it is stopped part way; and it writes through a link as cp does.

#include "HostTestHelpers.h"

#include <sys/stat.h>

namespace hosttest
{
    namespace
    {
        /** What a test needs to see that a path is as it was: the link or the file, its bytes,
            mode and owner. */
        struct PathState
        {
            bool exists = false;
            juce::String linkTarget; // empty: no symbolic link
            juce::MemoryBlock content;
            mode_t mode = 0;
            uid_t owner = 0;

            bool operator== (const PathState& other) const
            {
                return exists == other.exists && linkTarget == other.linkTarget && content == other.content && mode == other.mode && owner == other.owner;
            }
        };

        PathState stateOf (const juce::File& file)
        {
            PathState state;
            struct stat info = {};

            if (lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
                return state;

            state.exists = true;
            state.mode = info.st_mode;
            state.owner = info.st_uid;

            if (char link[4096]; S_ISLNK (info.st_mode))
                state.linkTarget = juce::String::fromUTF8 (link, (int) juce::jmax ((ssize_t) 0, readlink (file.getFullPathName().toRawUTF8(), link, sizeof (link))));
            else if (S_ISREG (info.st_mode))
                file.loadFileAsData (state.content);

            return state;
        }

        /** Every path under a folder, relative to it. */
        std::set<juce::String> listFolder (const juce::File& folder)
        {
            std::set<juce::String> paths;

            for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
                paths.insert (entry.getFile().getRelativePathFrom (folder));

            return paths;
        }

        /** A short render of noise as src.wav, src.flac and src.aiff. */
        struct Sources
        {
            Sources()
            {
                folder.createDirectory();

                for (const auto* name : { "src.wav", "src.flac", "src.aiff" })
                {
                    const auto made = runHost ({ "render", bundle().getFullPathName(), "--signal", "noise", "--seconds", "0.5", folder.getChildFile (name).getFullPathName() });
                    EXPECT_EQ (made.exitCode, 0) << made.output;
                }
            }

            juce::TemporaryFile temporary;
            juce::File folder = temporary.getFile();
        };

        /** A folder anyone may write to, as /tmp is but without its sticky bit, holding the sources. */
        struct SharedFolder
        {
            explicit SharedFolder (const Sources& sources)
            {
                folder.createDirectory();
                chmod (folder.getFullPathName().toRawUTF8(), 0777);

                for (const auto& source : sources.folder.findChildFiles (juce::File::findFiles, false))
                    source.copyFileTo (folder.getChildFile (source.getFileName()));
            }

            /** Runs a shell's commands in the folder, as root. */
            void shell (const juce::String& commands) const
            {
                const auto result = runProgram ({ "sh", "-ec", "cd \"$0\" && " + commands, folder.getFullPathName() });
                ASSERT_EQ (result.exitCode, 0) << commands << ": " << result.output;
            }

            juce::TemporaryFile temporary;
            juce::File folder = temporary.getFile();
        };

        constexpr int renderedFrames = 24000; // 0.5 s at 48 kHz

        TEST (HostKeepingFiles, RenderNeverWritesOverItsInputNorAFileTheUserMayNotWrite)
        {
            struct Case
            {
                const char* setUp; // shell commands, in the folder, as root
                const char* where; // the folder render runs in, under the scratch folder
                const char* files; // IN OUT, as render is given them
                bool asAnotherUser; // as nobody, who owns no file here
                int exitCode;
                const char* message;
                const char* unchanged; // paths that keep their bytes, mode, owner or link
                const char* rendered; // the file that holds the render afterwards, if any
                mode_t renderedMode; // its mode, if checked
            };

            const Case cases[] = {
                // The input destroyed, as found: OUT is IN, by one name, then by two spellings.
                { "cp src.wav a.wav", ".", "a.wav a.wav", false, 4, "it is the input", "a.wav", "", 0 },
                { "cp src.flac a.flac", ".", "a.flac a.flac", false, 4, "it is the input", "a.flac", "", 0 },
                { "cp src.aiff a.aiff", ".", "a.aiff a.aiff", false, 4, "it is the input", "a.aiff", "", 0 },
                { "mkdir d && cp src.wav d/a.wav", "d", "a.wav ../d/a.wav", false, 4, "it is the input", "d/a.wav", "", 0 },
                { "cp src.wav a.wav && ln -s a.wav link.wav", ".", "a.wav link.wav", false, 4, "it is the input", "a.wav link.wav", "", 0 },
                { "cp src.wav a.wav && ln a.wav hard.wav", ".", "a.wav hard.wav", false, 4, "it is the input", "a.wav hard.wav", "", 0 },

                // A write-protected output, as found: refused as cp refuses it, the file kept.
                { "cp src.wav in.wav && cp src.wav keep.wav && chmod 444 keep.wav", ".", "in.wav keep.wav", true, 4, "Permission denied", "keep.wav", "", 0 },
                { "cp src.wav in.wav && mkdir ro && cp src.wav ro/keep.wav && chmod 666 ro/keep.wav && chmod 555 ro", ".", "in.wav ro/keep.wav", true, 4,
                  "Permission denied (in its folder", "ro/keep.wav", "", 0 },
                { "cp src.wav in.wav", ".", "in.wav new.wav", true, 0, "wrote", "in.wav", "new.wav", 0 },

                // A symbolic link is written through to its target, as cp does, and stays a link.
                { "cp src.wav in.wav && mkdir t && cp src.wav t/target.wav && ln -s t/target.wav link.wav", ".", "in.wav link.wav", false, 0, "wrote",
                  "in.wav link.wav", "t/target.wav", 0644 },
                // A link whose target is missing is not written through, as cp will not.
                { "cp src.wav in.wav && mkdir t && ln -s t/made.wav link.wav", ".", "in.wav link.wav", false, 4, "dangling link", "in.wav link.wav t/made.wav", "", 0 },

                // A file that is replaced keeps its mode, as one cp overwrites does.
                { "cp src.wav in.wav && cp src.wav out.wav && chmod 640 out.wav", ".", "in.wav out.wav", false, 0, "wrote", "in.wav", "out.wav", 0640 },
            };

            const Sources sources;

            for (const auto& c : cases)
            {
                SCOPED_TRACE (juce::String (c.setUp) + "; render " + c.files);
                SharedFolder shared (sources);
                shared.shell (c.setUp);

                const auto where = shared.folder.getChildFile (c.where);
                std::map<juce::String, PathState> before;

                for (const auto& path : juce::StringArray::fromTokens (c.unchanged, " ", ""))
                    before[path] = stateOf (shared.folder.getChildFile (path));

                const auto listedBefore = listFolder (shared.folder);
                juce::StringArray prefix { "env", "-C", where.getFullPathName() };

                if (c.asAnotherUser)
                    prefix.addArray (asAnotherUser());

                juce::StringArray args { "render", bundle().getFullPathName() };
                args.addTokens (c.files, " ", "");
                const auto result = runHost (args, prefix);

                EXPECT_EQ (result.exitCode, c.exitCode) << result.output;
                EXPECT_TRUE (result.output.contains (c.message)) << result.output;

                for (const auto& [path, state] : before)
                    EXPECT_TRUE (stateOf (shared.folder.getChildFile (path)) == state) << path << " changed";

                // Nothing left beside the files: no temporary file, no copy.
                auto expected = listedBefore;

                if (juce::String (c.rendered).isNotEmpty())
                {
                    expected.insert (c.rendered);
                    const auto output = shared.folder.getChildFile (c.rendered);
                    const auto audio = readAudioFile (output);
                    ASSERT_TRUE (audio.wasOk()) << audio.getErrorMessage();
                    EXPECT_EQ (audio->buffer.getNumSamples(), renderedFrames);
                    EXPECT_EQ (audio->buffer.getNumChannels(), 2);

                    if (c.renderedMode != 0)
                    {
                        EXPECT_EQ (stateOf (output).mode & 07777, c.renderedMode);
                    }
                }

                EXPECT_EQ (listFolder (shared.folder), expected);
                shared.shell ("chmod -R u+w .");
            }
        }

        /** Starts vyx-host, sends it a signal once it has run `seconds` and made a file in the
            folder (the one it writes), and says how it ended, as a shell would. */
        int renderAndStop (const juce::StringArray& args, const juce::File& folder, int signalNumber, double seconds)
        {
            std::vector<std::string> words { hostTool().toStdString() };

            for (const auto& arg : args)
                words.push_back (arg.toStdString());

            std::vector<char*> argv;

            for (auto& word : words)
                argv.push_back (word.data());

            argv.push_back (nullptr);
            const auto filesBefore = listFolder (folder).size();
            const auto pid = fork();

            if (pid == 0)
            {
                execv (argv[0], argv.data());
                _exit (127);
            }

            const auto start = juce::Time::getMillisecondCounterHiRes();
            const auto elapsed = [&]
            { return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0; };

            while (elapsed() < 30.0 && (elapsed() < seconds || listFolder (folder).size() == filesBefore))
                juce::Thread::sleep (10);

            kill (pid, signalNumber);
            int status = 0;
            waitpid (pid, &status, 0);
            return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        }

        /** A 16-bit stereo WAV of a 440 Hz sine, as `sox -n -r 48000 -c 2 -b 16 FILE synth SECONDS sine 440` makes it. */
        void writeSine (const juce::File& file, double seconds)
        {
            constexpr double sampleRate = 48000.0;
            auto stream = file.createOutputStream();
            ASSERT_NE (stream, nullptr);
            std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.release(), sampleRate, 2, 16, {}, 0));
            ASSERT_NE (writer, nullptr);

            juce::AudioBuffer<float> block (2, 48000);
            const auto frames = (juce::int64) (seconds * sampleRate);

            for (juce::int64 done = 0; done < frames; done += block.getNumSamples())
            {
                for (int i = 0; i < block.getNumSamples(); ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        block.setSample (ch, i, (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * (double) (done + i) / sampleRate));

                ASSERT_TRUE (writer->writeFromAudioSampleBuffer (block, 0, (int) juce::jmin ((juce::int64) block.getNumSamples(), frames - done)));
            }
        }

        TEST (HostKeepingFiles, AStoppedRenderLeavesNothingAndTheEarlierOutputAsItWas)
        {
            const struct
            {
                const char* output;
                int signalNumber, exitCode;
            } cases[] = {
                { "out.flac", SIGINT, 130 },
                { "out.flac", SIGTERM, 143 },
                { "out.flac", SIGHUP, 129 },
                { "out.wav", SIGINT, 130 },
            };

            const juce::TemporaryFile temporary;
            const auto folder = temporary.getFile();
            folder.createDirectory();
            const auto input = folder.getChildFile ("long.wav");
            writeSine (input, 1800.0);

            for (const auto& c : cases)
            {
                SCOPED_TRACE (juce::String (c.output) + ", signal " + juce::String (c.signalNumber));
                const auto output = folder.getChildFile (c.output);
                output.replaceWithText ("an earlier render");
                const auto listed = listFolder (folder);

                const auto exitCode = renderAndStop ({ "render", bundle().getFullPathName(), input.getFullPathName(), output.getFullPathName() }, folder, c.signalNumber, 0.3);

                EXPECT_EQ (exitCode, c.exitCode);
                EXPECT_EQ (output.loadFileAsString(), "an earlier render");
                EXPECT_EQ (listFolder (folder), listed) << "nothing left beside the files";
                output.deleteFile();
            }
        }
    } // namespace
} // namespace hosttest
