// Files made by other programs through `vyx-host render`: the output is as long as the input
// decodes to, judged by other decoders (flac, oggdec, mpg123), never shorter. MP3 is judged by
// every frame the file holds, the encoder's delay and padding included (mpg123 without gapless
// trimming, as the tool has no use for a LAME tag), within one frame: of a file cut inside a
// frame, the framework's decoder renders the part it holds of the last frame; mpg123 drops it.

#include "HostTestHelpers.h"

namespace hosttest
{
    namespace
    {
        constexpr int sampleRate = 44100, seconds = 3, sourceFrames = sampleRate * seconds;
        constexpr int mp3Frame = 1152;

        /** A tone on each channel, 16-bit stereo, as the source every file is made from. */
        juce::File writeSource (const juce::File& folder)
        {
            Audio audio;
            audio.sampleRate = sampleRate;
            audio.buffer.setSize (2, sourceFrames);

            for (int i = 0; i < sourceFrames; ++i)
            {
                audio.buffer.setSample (0, i, 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / sampleRate));
                audio.buffer.setSample (1, i, 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 660.0 * i / sampleRate));
            }

            const auto file = folder.getChildFile ("source.wav");
            juce::WavAudioFormat wav;
            auto stream = std::make_unique<juce::FileOutputStream> (file);
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 16, {}, 0));
            stream.release();
            writer->writeFromAudioSampleBuffer (audio.buffer, 0, sourceFrames);
            return file;
        }

        /** Runs a command, its words' placeholders {source}, {in}, {raw} and {flac} replaced by
            those files of the folder; fails the test, with the command's output, if it fails. */
        bool run (juce::StringArray command, const juce::File& folder)
        {
            for (auto& word : command)
                for (const auto* name : { "source", "in", "raw", "flac" })
                    word = word.replace ("{" + juce::String (name) + "}", folder.getChildFile (juce::String (name) == "source" ? "source.wav" : name).getFullPathName());

            const auto result = runProgram (command);

            if (result.exitCode != 0)
                ADD_FAILURE() << command.joinIntoString (" ") << " failed (" << result.exitCode << "):\n"
                              << result.output;

            return result.exitCode == 0;
        }

        using Commands = std::vector<juce::StringArray>;

        // The reference decoders, each writing 16-bit stereo little-endian samples to {raw}.
        const Commands flacDecodes { { "flac", "-s", "-f", "-d", "--force-raw-format", "--endian=little", "--sign=signed", "-o", "{raw}", "{flac}" } };
        const Commands oggdec { { "oggdec", "-Q", "-R", "-o", "{raw}", "{in}" } };
        const Commands mpg123 { { "mpg123", "-q", "--no-gapless", "-e", "s16", "-O", "{raw}", "{in}" } };

        /** flac reads WAV and AIFF too: they are judged by what flac makes of them. */
        Commands viaFlac()
        {
            Commands commands { { "flac", "-s", "-f", "-o", "{flac}", "{in}" } };
            commands.insert (commands.end(), flacDecodes.begin(), flacDecodes.end());
            return commands;
        }

        struct Case
        {
            const char* name;
            Commands make; // {source} into {in}
            Commands judge; // {in} decoded into {raw}
            int tolerance = 0; // frames
        };

        TEST (FileLengths, EachFormatRendersToTheLengthItsReferenceDecoderGives)
        {
            const auto encode = [] (const juce::StringArray& options)
            {
                juce::StringArray command { "lame", "-S" };
                command.addArray (options);
                command.addArray (juce::StringArray { "{source}", "{in}" });
                return Commands { command };
            };
            const auto cut = [] (Commands made, int bytes)
            {
                made.push_back ({ "truncate", "-s", juce::String (bytes), "{in}" });
                return made;
            };

            const Case cases[] = {
                { "WAV", { { "cp", "{source}", "{in}" } }, viaFlac() },
                { "AIFF", { { "flac", "-s", "-f", "-o", "{flac}", "{source}" }, { "flac", "-s", "-f", "-d", "--force-aiff-format", "-o", "{in}", "{flac}" } }, viaFlac() },
                { "FLAC", { { "flac", "-s", "-f", "-o", "{in}", "{source}" }, { "cp", "{in}", "{flac}" } }, flacDecodes },
                { "Ogg Vorbis", { { "oggenc", "-Q", "-o", "{in}", "{source}" } }, oggdec },
                { "Ogg Vorbis cut inside a page", cut ({ { "oggenc", "-Q", "-o", "{in}", "{source}" } }, 9000), oggdec },
                { "MP3, constant bit rate, an Info frame", encode ({ "-b", "128" }), mpg123, mp3Frame },
                { "MP3, constant bit rate, no Info frame", encode ({ "-t", "-b", "128" }), mpg123, mp3Frame },
                { "MP3, variable bit rate, a Xing frame", encode ({ "-V", "4" }), mpg123, mp3Frame },
                { "MP3, variable bit rate, no Xing frame", encode ({ "-t", "-V", "4" }), mpg123, mp3Frame },
                { "MP3, an ID3v2 tag in front", encode ({ "-V", "4", "--id3v2-only", "--pad-id3v2-size", "3000", "--tt", "Tone", "--ta", "VYX" }), mpg123, mp3Frame },
                { "MP3, cut inside a frame", cut (encode ({ "-t", "-V", "4" }), 12000), mpg123, mp3Frame },
            };

            for (const auto& c : cases)
            {
                SCOPED_TRACE (c.name);
                const juce::TemporaryFile temporary;
                const auto folder = temporary.getFile();
                ASSERT_TRUE (folder.createDirectory());
                writeSource (folder);

                bool made = true;

                for (const auto& command : c.make)
                    made = made && run (command, folder);

                for (const auto& command : c.judge)
                    made = made && run (command, folder);

                if (! made)
                    continue;

                const auto decodedFrames = (int) (folder.getChildFile ("raw").getSize() / 4);
                ASSERT_GT (decodedFrames, 0);

                // The tool knows the format by its content; the name says nothing.
                const auto output = folder.getChildFile ("out.wav");
                const auto result = runHost ({ "render", bundle().getFullPathName(), folder.getChildFile ("in").getFullPathName(), output.getFullPathName() });
                ASSERT_EQ (result.exitCode, 0) << result.output;

                const auto rendered = readAudioFile (output);
                ASSERT_TRUE (rendered.wasOk()) << rendered.getErrorMessage();
                EXPECT_NEAR (rendered->buffer.getNumSamples(), decodedFrames, c.tolerance) << "the reference decoder gives " << decodedFrames;
                EXPECT_TRUE (result.output.contains (juce::String (rendered->buffer.getNumSamples()) + " samples")) << result.output;
            }
        }
    } // namespace
} // namespace hosttest
