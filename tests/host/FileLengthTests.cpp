// Files made by other programs through `vyx-host render`: the output is as long as the input
// decodes to, judged by other decoders (flac, oggdec, mpg123), never shorter. An MP3 file with a
// LAME tag is judged by mpg123's gapless decoding, which trims the encoder's delay and padding
// as the tag gives them (as lame --decode and ffmpeg do): the encoder's original length, to the
// sample. One without is judged by every frame it holds (mpg123 --no-gapless) within one frame:
// of a file cut inside a frame, the framework's decoder renders the part it holds of the last
// frame; mpg123 drops it.

#include "HostTestHelpers.h"

namespace hosttest
{
    namespace
    {
        constexpr int sampleRate = 44100, seconds = 3, sourceFrames = sampleRate * seconds;
        constexpr int mp3Frame = 1152;

        /** A tone on each channel (440 and 660 Hz), 16-bit. */
        void writeTone (const juce::File& file, int rate, int numChannels, int numFrames)
        {
            Audio audio;
            audio.sampleRate = rate;
            audio.buffer.setSize (numChannels, numFrames);

            for (int i = 0; i < numFrames; ++i)
                for (int ch = 0; ch < numChannels; ++ch)
                    audio.buffer.setSample (ch, i, (0.4f - 0.1f * (float) ch) * (float) std::sin (juce::MathConstants<double>::twoPi * (440.0 + 220.0 * ch) * i / rate));

            juce::WavAudioFormat wav;
            auto stream = std::make_unique<juce::FileOutputStream> (file);
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) numChannels, 16, {}, 0));
            stream.release();
            writer->writeFromAudioSampleBuffer (audio.buffer, 0, numFrames);
        }

        /** The source every file is made from: stereo at 44.1 kHz. */
        juce::File writeSource (const juce::File& folder)
        {
            const auto file = folder.getChildFile ("source.wav");
            writeTone (file, sampleRate, 2, sourceFrames);
            return file;
        }

        /** Runs a command, its words' placeholders {source}, {in}, {raw}, {flac} and {link} replaced by
            those files of the folder; fails the test, with the command's output, if it fails. */
        bool run (juce::StringArray command, const juce::File& folder)
        {
            for (auto& word : command)
                for (const auto* name : { "source", "in", "raw", "flac", "link" })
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
        const Commands mpg123 { { "mpg123", "-q", "-e", "s16", "-O", "{raw}", "{in}" } };
        const Commands mpg123EveryFrame { { "mpg123", "-q", "--no-gapless", "-e", "s16", "-O", "{raw}", "{in}" } };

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
                { "Ogg Vorbis, a chain of two links of one rate", { { "oggenc", "-Q", "-s", "1", "-o", "{link}", "{source}" }, { "oggenc", "-Q", "-s", "2", "-o", "{flac}", "{source}" }, { "sh", "-c", "cat \"$0\" \"$1\" > \"$2\"", "{link}", "{flac}", "{in}" } }, oggdec },
                { "MP3, constant bit rate, an Info frame", encode ({ "-b", "128" }), mpg123 },
                { "MP3, constant bit rate, no Info frame", encode ({ "-t", "-b", "128" }), mpg123EveryFrame, mp3Frame },
                { "MP3, variable bit rate, a Xing frame", encode ({ "-V", "4" }), mpg123 },
                { "MP3, variable bit rate, no Xing frame", encode ({ "-t", "-V", "4" }), mpg123EveryFrame, mp3Frame },
                { "MP3, MPEG-2 at 22.05 kHz, an Info frame", encode ({ "--resample", "22.05", "-b", "64" }), mpg123 },
                { "MP3, MPEG-2.5 at 8 kHz, its frames too small for an Info frame", encode ({ "--resample", "8", "-b", "16" }), mpg123EveryFrame },
                { "MP3, an ID3v2 tag in front", encode ({ "-V", "4", "--id3v2-only", "--pad-id3v2-size", "3000", "--tt", "Tone", "--ta", "VYX" }), mpg123 },
                { "MP3, cut inside a frame", cut (encode ({ "-t", "-V", "4" }), 12000), mpg123EveryFrame, mp3Frame },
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
        TEST (FileLengths, AChainedOggWhoseLinksDifferInRateOrChannelsIsRefusedNamingThem)
        {
            const juce::TemporaryFile temporary;
            const auto folder = temporary.getFile();
            ASSERT_TRUE (folder.createDirectory());
            writeTone (folder.getChildFile ("a.wav"), 44100, 2, 121716); // 2.76 s
            writeTone (folder.getChildFile ("b.wav"), 22050, 2, 55125); // 2.5 s
            writeTone (folder.getChildFile ("m.wav"), 44100, 1, 44100);

            for (const auto* name : { "a", "b", "m" })
                ASSERT_TRUE (run ({ "oggenc", "-Q", "-o", folder.getChildFile (juce::String (name) + ".ogg").getFullPathName(), folder.getChildFile (juce::String (name) + ".wav").getFullPathName() }, folder));

            for (const auto* name : { "a", "m" })
                ASSERT_TRUE (run ({ "opusenc", "--quiet", folder.getChildFile (juce::String (name) + ".wav").getFullPathName(), folder.getChildFile (juce::String (name) + ".opus").getFullPathName() }, folder));

            // The same audio as a.ogg, under a serial number of its own.
            ASSERT_TRUE (run ({ "oggenc", "-Q", "-s", "7", "-o", folder.getChildFile ("c2.ogg").getFullPathName(), folder.getChildFile ("a.wav").getFullPathName() }, folder));

            const struct
            {
                const char* links;
                const char* message;
            } cases[] = {
                // As found: the 22.05 kHz link played an octave up, then the other way round.
                { "a.ogg b.ogg", "links differ: Vorbis, 44100 Hz, 2 channel(s), then link 2 Vorbis, 22050 Hz, 2 channel(s)" },
                { "b.ogg a.ogg", "links differ: Vorbis, 22050 Hz, 2 channel(s), then link 2 Vorbis, 44100 Hz, 2 channel(s)" },
                // Stereo then mono left the right channel silent; mono then stereo dropped it.
                { "a.ogg m.ogg", "then link 2 Vorbis, 44100 Hz, 1 channel(s)" },
                { "m.ogg a.ogg", "links differ: Vorbis, 44100 Hz, 1 channel(s), then link 2 Vorbis, 44100 Hz, 2 channel(s)" },
                { "a.ogg c2.ogg b.ogg", "then link 3 Vorbis, 22050 Hz" },
                // Opus, which libsndfile reads, and a chain of both codecs.
                { "a.opus m.opus", "links differ: Opus, 44100 Hz, 2 channel(s), then link 2 Opus, 44100 Hz, 1 channel(s)" },
                { "a.ogg a.opus", "then link 2 Opus, 44100 Hz, 2 channel(s)" },
                // One file twice: one serial number for both links, which rendered the first alone.
                { "a.ogg a.ogg", "link 2 has the serial number of link 1" },
            };

            for (const auto& c : cases)
            {
                SCOPED_TRACE (c.links);
                ASSERT_TRUE (run ({ "sh", "-c", juce::String ("cd \"$0\" && cat ") + c.links + " > c.ogg", folder.getFullPathName() }, folder));
                const auto output = folder.getChildFile ("o.wav");
                const auto result = runHost ({ "render", bundle().getFullPathName(), folder.getChildFile ("c.ogg").getFullPathName(), output.getFullPathName() });
                EXPECT_EQ (result.exitCode, 4) << result.output;
                EXPECT_TRUE (result.output.contains (c.message)) << result.output;
                EXPECT_FALSE (output.exists());
            }
        }
    } // namespace
} // namespace hosttest
