// vyx-host as a user runs it: exit codes, messages, and what it leaves on disk.

#include "HostTestHelpers.h"

namespace hosttest
{
    namespace
    {
        struct RunResult
        {
            int exitCode = -1;
            juce::String output; // stdout and stderr
        };

        RunResult runHost (const juce::StringArray& args)
        {
            juce::ChildProcess process;
            juce::StringArray command { VYX_TEST_HOST_TOOL };
            command.addArray (args);

            if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
                return {};

            RunResult result;
            result.output = process.readAllProcessOutput();

            if (! process.waitForProcessToFinish (60000))
            {
                process.kill();
                return {};
            }

            result.exitCode = (int) process.getExitCode();
            return result;
        }

        /** A scratch folder with the files the bad invocations need. */
        struct Scratch
        {
            Scratch()
            {
                fakeBundle.getChildFile ("Contents/x86_64-linux").createDirectory();
                fakeBundle.getChildFile ("Contents/x86_64-linux/Fake.so").replaceWithText ("not a shared library");
                emptyBundle.createDirectory();
                notAudio.replaceWithText ("RIFF? no, just text");
            }

            /** Replaces {bundle}, {dir} and {existing} in an argument. */
            juce::String expand (const juce::String& arg) const
            {
                return arg.replace ("{bundle}", bundle().getFullPathName())
                    .replace ("{dir}", folder.getFullPathName())
                    .replace ("{existing}", existing.getFullPathName());
            }

            juce::TemporaryFile temporary;
            juce::File folder = [&]
            { auto f = temporary.getFile(); f.createDirectory(); return f; }();
            juce::File fakeBundle = folder.getChildFile ("Fake.vst3");
            juce::File emptyBundle = folder.getChildFile ("Empty.vst3");
            juce::File notAudio = folder.getChildFile ("not-audio.wav");
            juce::File existing = folder.getChildFile ("existing.wav");
        };

        TEST (HostCli, BadInvocationsFailClearlyAndKeepExistingOutput)
        {
            struct Case
            {
                const char* args;
                int exitCode;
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
                { "render {bundle} --signal square {existing}", 2, "unknown signal 'square'" },
                { "render {bundle} --signal sine:0 {existing}", 2, "invalid signal" },
                { "render {bundle} --signal noise --seconds 0 {existing}", 2, "--seconds" },
                { "render {bundle} --signal noise --block 0 {existing}", 2, "--block" },
                { "render {bundle} --signal noise --bogus {existing}", 2, "unknown option --bogus" },
                { "render {bundle} {dir}/not-audio.wav {existing} --seconds 1", 2, "only go with --signal" },
                { "render {bundle} {dir}/not-audio.wav {existing}", 4, "cannot read audio file" },
                { "render {bundle} {dir}/missing.wav {existing}", 4, "cannot read audio file (no such file)" },
                { "render {bundle} --signal noise {dir}/no/such/folder/out.wav", 4, "folder does not exist" },
                { "snapshot {dir}/missing.vst3 {dir}/out.png", 3, "no such file or directory" },
            };

            Scratch scratch;
            const juce::String original ("an earlier render that must survive");

            for (const auto& c : cases)
            {
                SCOPED_TRACE (c.args);
                scratch.existing.replaceWithText (original);

                juce::StringArray args;
                args.addTokens (c.args, " ", "");
                args.removeEmptyStrings();

                for (auto& arg : args)
                    arg = scratch.expand (arg);

                const auto result = runHost (args);
                EXPECT_EQ (result.exitCode, c.exitCode) << result.output;
                EXPECT_TRUE (result.output.contains (c.message)) << result.output;
                EXPECT_EQ (scratch.existing.loadFileAsString(), original);
                EXPECT_EQ (scratch.folder.findChildFiles (juce::File::findFiles, false, "*.wav").size(), 2)
                    << "only existing.wav and not-audio.wav";
            }
        }

        TEST (HostCli, EveryProgramIsAppliedEvenTheCurrentOne)
        {
            // A fresh instance's current program is the first one: asked for, it must still set its values.
            const struct
            {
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

        TEST (HostCli, RenderWritesFloatWavAndReportsPeaks)
        {
            Scratch scratch;
            scratch.existing.replaceWithText ("replaced by the render");

            const auto result = runHost ({ "render", bundle().getFullPathName(), "--signal", "impulse", "--seconds", "0.5",
                                           "--sample-rate", "44100", "--program", "Choppy", "--set", "depth=100",
                                           scratch.existing.getFullPathName() });
            ASSERT_EQ (result.exitCode, 0) << result.output;

            // The impulse meets the LFO at phase 0, where the gain is 1 - depth / 2.
            EXPECT_TRUE (result.output.contains ("set Program = Choppy")) << result.output;
            EXPECT_TRUE (result.output.contains ("set Depth = 100%")) << result.output;
            EXPECT_TRUE (result.output.contains ("input peak:  1.000000")) << result.output;
            EXPECT_TRUE (result.output.contains ("output peak: 0.500000")) << result.output;

            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (scratch.existing));
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (reader->sampleRate, 44100.0);
            EXPECT_EQ (reader->numChannels, 2u);
            EXPECT_EQ (reader->bitsPerSample, 32u);
            EXPECT_TRUE (reader->usesFloatingPointData);
            EXPECT_EQ (reader->lengthInSamples, 22050);
        }

        TEST (HostCli, RenderUsesTheFilesRateAndChannels)
        {
            Scratch scratch;
            const auto input = scratch.folder.getChildFile ("mono.wav");
            Audio mono;
            mono.sampleRate = 22050.0;
            mono.buffer.setSize (1, 1000);
            mono.buffer.clear();
            mono.buffer.setSample (0, 0, 0.25f);

            juce::String error;
            ASSERT_TRUE (writeFloatWav (input, mono, error)) << error;

            const auto output = scratch.folder.getChildFile ("mono-out.wav");
            const auto result = runHost ({ "render", bundle().getFullPathName(), input.getFullPathName(), output.getFullPathName(), "--block", "64" });
            ASSERT_EQ (result.exitCode, 0) << result.output;

            const auto rendered = readAudioFile (output, error);
            ASSERT_TRUE (rendered.has_value()) << error;
            EXPECT_EQ (rendered->sampleRate, 22050.0);
            EXPECT_EQ (rendered->buffer.getNumChannels(), 1);
            EXPECT_EQ (rendered->buffer.getNumSamples(), 1000);
            EXPECT_NEAR (rendered->buffer.getSample (0, 0), 0.25f * 0.7f, 1.0e-6f); // default depth 60 %: gain 0.7 at phase 0
        }
    } // namespace
} // namespace hosttest
