// Audio files through `vyx-host render`: each format it reads and writes, at the file's own
// sample rate and channel count.

#include "HostTestHelpers.h"
#include "LibsndfileFiles.h"

#include <unistd.h>

namespace hosttest
{
    namespace
    {
        /** The known signal: 440 Hz at 0.5 on the left, 660 Hz at 0.25 on the right. */
        struct Tone
        {
            double frequency, amplitude;
        };

        // The channel number is the index here, so audio passed to makeKnownSignal or expectTones
        // can have at most two channels. A mono file uses only the first tone.
        const Tone tones[] = { { 440.0, 0.5 }, { 660.0, 0.25 } };

        // Each channel starts at phase zero, and sample i is amplitude * sin (2 pi * frequency * i
        // / sampleRate). The same arguments therefore give the same signal, and a test can keep
        // the buffer as its reference after writing it to a file.
        Audio makeKnownSignal (int numChannels, double sampleRate, double seconds)
        {
            Audio audio;
            audio.sampleRate = sampleRate;
            audio.buffer.setSize (numChannels, juce::roundToInt (seconds * sampleRate));

            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < audio.buffer.getNumSamples(); ++i)
                    audio.buffer.setSample (ch, i, (float) (tones[ch].amplitude * std::sin (juce::MathConstants<double>::twoPi * tones[ch].frequency * i / sampleRate)));

            return audio;
        }

        /** Writes a file as another program might have: WAV and AIFF with JUCE's writers, FLAC
            and Ogg Vorbis with libsndfile's. */
        ::testing::AssertionResult writeAsAnotherProgram (const juce::File& file, const Audio& audio, int bitsPerSample)
        {
            const auto extension = file.getFileExtension().toLowerCase();

            if (extension == ".flac" || extension == ".ogg")
            {
                const auto format = extension == ".ogg" ? (SF_FORMAT_OGG | SF_FORMAT_VORBIS)
                                                        : (SF_FORMAT_FLAC | (bitsPerSample == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24));

                if (! writeWithLibsndfile (file, audio, format))
                    return ::testing::AssertionFailure() << "libsndfile did not write " << file.getFullPathName();

                return ::testing::AssertionSuccess();
            }

            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            auto* format = formats.findFormatForFileExtension (extension);

            if (format == nullptr)
                return ::testing::AssertionFailure() << "no JUCE format for " << extension;

            auto stream = std::make_unique<juce::FileOutputStream> (file);
            std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), audio.sampleRate, (unsigned int) audio.buffer.getNumChannels(), bitsPerSample, {}, 0));

            if (writer == nullptr)
                return ::testing::AssertionFailure() << "JUCE's " << format->getFormatName() << " writer refused " << bitsPerSample << " bits";

            stream.release();
            writer->writeFromAudioSampleBuffer (audio.buffer, 0, audio.buffer.getNumSamples());
            return ::testing::AssertionSuccess();
        }

        /** Zero crossings of a tone, counted with a little hysteresis so that a lossy codec's
            low-level noise around silence does not count. */
        int countCrossings (const juce::AudioBuffer<float>& buffer, int channel)
        {
            // A side of 0 means that no sample has left the band around silence yet, so the first
            // move out of it, after any leading silence, is not counted as a crossing.
            int crossings = 0, side = 0;

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto x = buffer.getSample (channel, i);
                // Inside the band of 0.02 either way, the last side is kept. The samples 0.1,
                // 0.01, -0.01, 0.01, -0.1 thus count as one crossing, not three.
                const auto now = x > 0.02f ? 1 : (x < -0.02f ? -1 : side);

                if (side != 0 && now != side)
                    ++crossings;

                side = now;
            }

            return crossings;
        }

        // A file that cannot be read is recorded as a failure, but the test goes on with a default
        // Audio, and the caller's own checks then run on that.
        Audio readBack (const juce::File& file)
        {
            auto audio = readAudioFile (file);
            EXPECT_TRUE (audio.wasOk()) << audio.getErrorMessage();
            return audio.wasOk() ? audio.take() : Audio();
        }

        /** The bits per sample of a file as libsndfile reads it (32 for floats); 0 for a lossy codec
            or a file it does not read. */
        int readBitsPerSample (const juce::File& file)
        {
            switch (readLibsndfileFormat (file) & SF_FORMAT_SUBMASK)
            {
                case SF_FORMAT_PCM_16: return 16;
                case SF_FORMAT_PCM_24: return 24;
                case SF_FORMAT_PCM_32:
                case SF_FORMAT_FLOAT: return 32;
                default: return 0;
            }
        }

        /** A lossy codec keeps each channel's tone: its level and its pitch. */
        void expectTones (const Audio& audio, double seconds)
        {
            for (int ch = 0; ch < audio.buffer.getNumChannels(); ++ch)
            {
                SCOPED_TRACE ("channel " + std::to_string (ch));
                // A sine crosses zero twice in each cycle: 440 Hz for 0.5 s gives 440 crossings,
                // and the 3 % tolerance allows about 13 more or fewer.
                const auto expectedCrossings = 2.0 * tones[ch].frequency * seconds;
                EXPECT_NEAR (countCrossings (audio.buffer, ch), expectedCrossings, 0.03 * expectedCrossings);

                const auto rms = audio.buffer.getRMSLevel (ch, 0, audio.buffer.getNumSamples());
                // The RMS of a sine is its amplitude / sqrt (2), about 0.354 on the left. The
                // second root allows for silence a codec adds: 22050 samples of tone in a file of
                // 25506 lower the level by sqrt (22050 / 25506), about 0.93, to 0.329.
                const auto expectedRms = tones[ch].amplitude / std::sqrt (2.0) * std::sqrt (seconds * audio.sampleRate / audio.buffer.getNumSamples());
                EXPECT_NEAR (rms, expectedRms, 0.15 * expectedRms);
            }
        }

        // One quantisation step of 16-bit and 24-bit samples at a full scale of 1.0, that is 2^-15
        // and 2^-23.
        constexpr float step16 = 1.0f / 32768.0f, step24 = 1.0f / 8388608.0f;
        // A largest absolute difference is never negative, so this marker cannot be mistaken for a
        // real tolerance.
        constexpr float lossy = -1.0f;

        TEST (HostFormats, RoundTripKeepsRateChannelsAndSignal)
        {
            struct Case
            {
                const char* input;
                int inputBits; // as written by JUCE's writer for the input
                const char* output;
                int outputBits; // as render writes it
                double sampleRate;
                int channels;
                float tolerance; // largest difference from the known signal, or lossy
            };

            const Case cases[] = {
                { "wav", 32, "wav", 32, 48000.0, 2, 0.0f },
                { "wav", 16, "flac", 24, 22050.0, 1, step16 + step24 },
                { "aiff", 24, "aiff", 24, 44100.0, 1, 2.0f * step24 },
                { "aif", 16, "wav", 32, 96000.0, 2, step16 },
                { "flac", 24, "flac", 24, 96000.0, 2, 2.0f * step24 },
                { "flac", 16, "aif", 24, 32000.0, 2, step16 + step24 },
                { "ogg", 32, "wav", 32, 44100.0, 2, lossy },
                { "ogg", 32, "flac", 24, 48000.0, 1, lossy },
            };

            constexpr double seconds = 0.5;
            const juce::TemporaryFile folderName;
            const auto folder = folderName.getFile();
            ASSERT_TRUE (folder.createDirectory().wasOk());

            for (const auto& c : cases)
            {
                const auto name = juce::String (c.input) + "-" + juce::String (c.inputBits) + "-to-" + c.output + "-" + juce::String ((int) c.sampleRate) + "-" + juce::String (c.channels);
                SCOPED_TRACE (name);

                const auto known = makeKnownSignal (c.channels, c.sampleRate, seconds);
                const auto input = folder.getChildFile (name + "." + c.input);
                const auto output = folder.getChildFile (name + "-out." + c.output);
                ASSERT_TRUE (writeAsAnotherProgram (input, known, c.inputBits));

                // Depth 0: the plug-in's gain is exactly 1, so the output is the input.
                const auto result = runHost ({ "render", bundle().getFullPathName(), input.getFullPathName(), output.getFullPathName(), "--set", "depth=0" });
                ASSERT_EQ (result.exitCode, 0) << result.output;

                const auto rendered = readBack (output);
                EXPECT_EQ (rendered.sampleRate, c.sampleRate);
                EXPECT_EQ (rendered.buffer.getNumChannels(), c.channels);
                EXPECT_EQ (readBitsPerSample (output), c.outputBits);

                if (juce::exactlyEqual (c.tolerance, lossy))
                {
                    EXPECT_EQ (rendered.buffer.getNumSamples(), readBack (input).buffer.getNumSamples());
                    expectTones (rendered, seconds);
                    continue;
                }

                ASSERT_EQ (rendered.buffer.getNumSamples(), known.buffer.getNumSamples());

                for (int ch = 0; ch < c.channels; ++ch)
                {
                    float largest = 0.0f;

                    for (int i = 0; i < known.buffer.getNumSamples(); ++i)
                        largest = juce::jmax (largest, std::abs (rendered.buffer.getSample (ch, i) - known.buffer.getSample (ch, i)));

                    EXPECT_LE (largest, c.tolerance) << "channel " << ch;
                }
            }
        }

        /** Runs a shell command line ($1 and $2 its arguments), for the programs that make files. */
        ::testing::AssertionResult runShell (const juce::String& commandLine, const juce::File& in, const juce::File& out)
        {
            const auto result = runProgram ({ "sh", "-c", commandLine, "sh", in.getFullPathName(), out.getFullPathName() });

            if (result.exitCode != 0)
                return ::testing::AssertionFailure() << commandLine << ": " << result.output;

            return ::testing::AssertionSuccess();
        }

        TEST (HostFormats, ReadsTheCodecsOtherProgramsWrite)
        {
            // The two tones at 48 kHz in 16 bits, as sox, opusenc and flac turn them into each
            // codec. A lossless one gives back the 16-bit samples exactly; a lossy one what sox
            // decodes of it, or where sox reads no such file, the tones.
            enum class Judge
            {
                original, // the 16-bit samples, exactly
                sox, // sox's decoding of the same file, its length and samples
                tonesOnly, // the two tones, about the original length
                refused // refused, the message naming what it is
            };

            struct Case
            {
                const char* name;
                const char* extension;
                const char* command; // $1 the 16-bit WAV, $2 the file to make
                double sampleRate;
                int channels;
                Judge judge;
                const char* message = ""; // for a refusal
            };

            const Case cases[] = {
                { "64-bit float WAV", "wav", "sox \"$1\" -e floating-point -b 64 \"$2\"", 48000.0, 2, Judge::original },
                { "64-bit float AIFF-C", "aifc", "sox \"$1\" -e floating-point -b 64 \"$2\"", 48000.0, 2, Judge::original },
                { "A-law WAV", "wav", "sox \"$1\" -e a-law \"$2\"", 48000.0, 2, Judge::sox },
                { "mu-law WAV", "wav", "sox \"$1\" -e u-law \"$2\"", 48000.0, 2, Judge::sox },
                { "A-law AIFF-C", "aifc", "sox \"$1\" -e a-law \"$2\"", 48000.0, 2, Judge::sox },
                { "mu-law AIFF-C", "aifc", "sox \"$1\" -e u-law \"$2\"", 48000.0, 2, Judge::sox },
                { "IMA ADPCM WAV", "wav", "sox \"$1\" -e ima-adpcm \"$2\"", 48000.0, 2, Judge::sox },
                { "MS ADPCM WAV", "wav", "sox \"$1\" -e ms-adpcm \"$2\"", 48000.0, 2, Judge::sox },
                // sox ends the data inside a block: the audio ends at its last whole block.
                { "GSM 6.10 WAV", "wav", "sox \"$1\" -r 8000 -c 1 -e gsm-full-rate \"$2\"", 8000.0, 1, Judge::sox },
                { "W64", "w64", "sox \"$1\" \"$2\"", 48000.0, 2, Judge::original },
                { "CAF", "caf", "sox \"$1\" \"$2\"", 48000.0, 2, Judge::original },
                { "Ogg Opus", "opus", "opusenc --quiet \"$1\" \"$2\"", 48000.0, 2, Judge::tonesOnly },
                // libsndfile 1.2.0's FLAC decoder fails on Ogg FLAC as flac writes it.
                { "Ogg FLAC", "oga", "flac --ogg -s -f -o \"$2\" \"$1\"", 48000.0, 2, Judge::refused, "(an Ogg FLAC stream that it cannot read: " },
            };

            constexpr double seconds = 0.5;
            const juce::TemporaryFile folderName;
            const auto folder = folderName.getFile();
            ASSERT_TRUE (folder.createDirectory().wasOk());
            const auto source = folder.getChildFile ("source.wav");
            ASSERT_TRUE (writeAsAnotherProgram (source, makeKnownSignal (2, 48000.0, seconds), 16));
            const auto original = readBack (source);

            const auto expectSame = [] (const Audio& rendered, const Audio& expected)
            {
                ASSERT_EQ (rendered.buffer.getNumSamples(), expected.buffer.getNumSamples());

                for (int ch = 0; ch < rendered.buffer.getNumChannels(); ++ch)
                    for (int i = 0; i < expected.buffer.getNumSamples(); ++i)
                        ASSERT_EQ (rendered.buffer.getSample (ch, i), expected.buffer.getSample (ch, i)) << "channel " << ch << ", frame " << i;
            };

            for (const auto& c : cases)
            {
                SCOPED_TRACE (c.name);
                const auto stem = juce::String (c.name).replaceCharacter (' ', '-');
                const auto input = folder.getChildFile (stem + "." + c.extension);
                const auto output = folder.getChildFile (stem + "-out.wav");
                ASSERT_TRUE (runShell (c.command, source, input));

                const auto result = runHost ({ "render", bundle().getFullPathName(), input.getFullPathName(), output.getFullPathName(), "--set", "depth=0" });

                if (c.judge == Judge::refused)
                {
                    EXPECT_EQ (result.exitCode, 4) << result.output;
                    EXPECT_TRUE (result.output.contains (c.message)) << result.output;
                    EXPECT_FALSE (output.exists());
                    continue;
                }

                ASSERT_EQ (result.exitCode, 0) << result.output;
                const auto rendered = readBack (output);
                EXPECT_EQ (rendered.sampleRate, c.sampleRate);
                ASSERT_EQ (rendered.buffer.getNumChannels(), c.channels);

                if (c.judge == Judge::original)
                {
                    expectSame (rendered, original);
                }
                else if (c.judge == Judge::sox)
                {
                    const auto decoded = folder.getChildFile (stem + "-sox.wav");
                    ASSERT_TRUE (runShell ("sox \"$1\" -e floating-point -b 32 \"$2\"", input, decoded));
                    expectSame (rendered, readBack (decoded));
                }
                else
                {
                    const auto expectedFrames = juce::roundToInt (seconds * c.sampleRate);
                    EXPECT_NEAR (rendered.buffer.getNumSamples(), expectedFrames, 0.02 * expectedFrames);
                    expectTones (rendered, seconds);
                }
            }
        }

        TEST (HostFormats, WritesWholeNumbersRoundedAndClipped)
        {
            // AIFF and FLAC hold 24-bit whole numbers: each sample scaled to 32 bits in double
            // precision, rounded to the nearest (ties to even), its top 24 bits kept; full scale
            // and beyond clipped. WAV keeps every float as it is.
            struct Case
            {
                float sample;
                int wholeNumber; // as 24 bits
            };

            const Case cases[] = {
                { 0.0f, 0 },
                { 0.5f, 4194304 },
                { -0.5f, -4194304 },
                { 1.0f / 3.0f, 2796202 },
                { -1.0f / 3.0f, -2796203 },
                { 1.0e-7f, 0 },
                { 0.99999994f, 8388607 },
                { 1.0f, 8388607 },
                { 1.5f, 8388607 },
                { -1.0f, -8388608 },
                { -4.0f, -8388608 },
            };

            Audio audio;
            audio.sampleRate = 44100.0;
            audio.buffer.setSize (1, (int) std::size (cases));

            for (size_t i = 0; i < std::size (cases); ++i)
                audio.buffer.setSample (0, (int) i, cases[i].sample);

            for (const auto* extension : { ".aif", ".flac", ".wav" })
            {
                SCOPED_TRACE (extension);
                const juce::TemporaryFile file (extension);
                ASSERT_TRUE (writeAudioFile (file.getFile(), audio).wasOk());

                SF_INFO info {};
                auto* in = sf_open (file.getFile().getFullPathName().toRawUTF8(), SFM_READ, &info);
                ASSERT_NE (in, nullptr);
                std::vector<int> wholeNumbers (std::size (cases));
                std::vector<float> floats (std::size (cases));
                const auto read = juce::String (extension) == ".wav" ? sf_readf_float (in, floats.data(), (sf_count_t) floats.size())
                                                                     : sf_readf_int (in, wholeNumbers.data(), (sf_count_t) wholeNumbers.size());
                sf_close (in);
                ASSERT_EQ (read, (sf_count_t) std::size (cases));

                for (size_t i = 0; i < std::size (cases); ++i)
                {
                    if (juce::String (extension) == ".wav")
                        EXPECT_EQ (floats[i], cases[i].sample) << "sample " << i;
                    else
                        EXPECT_EQ (wholeNumbers[i] >> 8, cases[i].wholeNumber) << "sample " << cases[i].sample;
                }
            }
        }

        TEST (HostFormats, TheSameRenderWritesTheSameBytes)
        {
            // Nothing of the moment goes into a lossless file (a peak chunk's time stamp would):
            // a render a second later, or on another system, is the same file.
            for (const auto* extension : { ".wav", ".aif", ".flac" })
            {
                SCOPED_TRACE (extension);
                const juce::TemporaryFile first (extension), second (extension);
                juce::MemoryBlock bytes[2];

                for (int i = 0; i < 2; ++i)
                {
                    const auto& output = (i == 0 ? first : second).getFile();

                    if (i == 1)
                        juce::Thread::sleep (1100);

                    const auto result = runHost ({ "render", bundle().getFullPathName(), "--signal", "noise", "--seconds", "0.2", output.getFullPathName() });
                    ASSERT_EQ (result.exitCode, 0) << result.output;
                    ASSERT_TRUE (output.loadFileAsData (bytes[i]));
                }

                EXPECT_TRUE (bytes[0] == bytes[1]);
            }
        }

        TEST (HostFormats, WritesOggVorbisAndOpus)
        {
            // The known tones rendered into each lossy codec: the file holds them at the input's
            // length, as this tool and the codec's own decoder read it back.
            struct Case
            {
                const char* extension;
                double sampleRate;
                const char* decoder; // $1 the file, $2 the WAV to make; nullptr: refused
            };

            const Case cases[] = {
                { "ogg", 44100.0, "oggdec -Q -o \"$2\" \"$1\"" },
                { "opus", 48000.0, "opusdec --quiet \"$1\" \"$2\"" },
                { "opus", 44100.0, nullptr }, // Opus takes 8, 12, 16, 24 and 48 kHz alone
            };

            constexpr double seconds = 0.5;
            const juce::TemporaryFile folderName;
            const auto folder = folderName.getFile();
            ASSERT_TRUE (folder.createDirectory().wasOk());

            for (const auto& c : cases)
            {
                const auto name = juce::String (c.extension) + "-" + juce::String ((int) c.sampleRate);
                SCOPED_TRACE (name);
                const auto input = folder.getChildFile (name + ".wav");
                const auto output = folder.getChildFile (name + "." + c.extension);
                ASSERT_TRUE (writeAsAnotherProgram (input, makeKnownSignal (2, c.sampleRate, seconds), 16));

                const auto result = runHost ({ "render", bundle().getFullPathName(), input.getFullPathName(), output.getFullPathName(), "--set", "depth=0" });

                if (c.decoder == nullptr)
                {
                    EXPECT_EQ (result.exitCode, 4) << result.output;
                    EXPECT_TRUE (result.output.contains ("the Ogg Opus writer does not take 2 channel(s) at 44100 Hz")) << result.output;
                    EXPECT_FALSE (output.exists());
                    continue;
                }

                ASSERT_EQ (result.exitCode, 0) << result.output;
                const auto frames = juce::roundToInt (seconds * c.sampleRate);
                const auto rendered = readBack (output);
                EXPECT_EQ (rendered.sampleRate, c.sampleRate);
                ASSERT_EQ (rendered.buffer.getNumChannels(), 2);
                EXPECT_EQ (rendered.buffer.getNumSamples(), frames);
                expectTones (rendered, seconds);

                const auto decoded = folder.getChildFile (name + "-decoded.wav");
                ASSERT_TRUE (runShell (c.decoder, output, decoded));
                EXPECT_EQ (readBack (decoded).buffer.getNumSamples(), frames);
            }
        }

        /** Writes frames of stereo silence through the tool's writer, block by block, as a long
            render writes them. */
        Status writeStereoSilence (const juce::File& file, double sampleRate, juce::int64 frames)
        {
            constexpr int blockSize = 65536;
            const auto silence = makeConstant (0.0f, 2, blockSize / sampleRate, sampleRate);

            return writeAudioFile (file, sampleRate, 2, [&] (const BlockWriter& write)
                                   {
                                       for (juce::int64 done = 0; done < frames; done += blockSize)
                                           if (auto status = write (silence.buffer, (int) juce::jmin ((juce::int64) blockSize, frames - done)); status.failed())
                                               return status;

                                       return Status::ok(); });
        }

        TEST (HostFormats, ReadsAndWritesAiffOf2GiBAndMore)
        {
            // As ffmpeg writes 65 minutes of 96 kHz stereo at 24 bits: 2,246,400,054 bytes, its
            // FORM size past 2^31. The sound data is left a hole in the file, read as silence.
            constexpr juce::int64 frames = 374400000;
            const juce::TemporaryFile big (".aiff");
            {
                juce::FileOutputStream out (big.getFile());
                ASSERT_TRUE (out.openedOk());
                out.write ("FORM", 4);
                out.writeIntBigEndian ((int) (juce::uint32) (46 + frames * 6));
                out.write ("AIFFCOMM", 8);
                out.writeIntBigEndian (18);
                out.writeShortBigEndian (2);
                out.writeIntBigEndian ((int) frames);
                out.writeShortBigEndian (24);
                const unsigned char rate96000[10] = { 0x40, 0x0f, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
                out.write (rate96000, sizeof (rate96000));
                out.write ("SSND", 4);
                out.writeIntBigEndian ((int) (juce::uint32) (8 + frames * 6));
                out.writeIntBigEndian (0);
                out.writeIntBigEndian (0);
            }
            ASSERT_EQ (truncate (big.getFile().getFullPathName().toRawUTF8(), 54 + frames * 6), 0);
            ASSERT_EQ (big.getFile().getSize(), 2246400054);

            auto input = openAudioFile (big.getFile());
            ASSERT_TRUE (input.wasOk()) << input.getErrorMessage();
            EXPECT_EQ ((*input)->getLength(), frames);
            EXPECT_EQ ((*input)->getSampleRate(), 96000.0);
            juce::AudioBuffer<float> block (2, 4096);
            const auto read = (*input)->readNext (block, 4096);
            EXPECT_TRUE (read.wasOk() && *read == 4096);

            // Written, and read back whole: 62 minutes at 96 kHz, past 2 GiB of sound data.
            constexpr juce::int64 written = 360000000;
            const juce::TemporaryFile output (".aif");
            const auto wrote = writeStereoSilence (output.getFile(), 96000.0, written);
            ASSERT_TRUE (wrote.wasOk()) << wrote.getErrorMessage();
            auto back = openAudioFile (output.getFile());
            ASSERT_TRUE (back.wasOk()) << back.getErrorMessage();
            EXPECT_EQ ((*back)->getLength(), written);
        }

        TEST (HostFormats, WritesWavPast4GiBAsRf64)
        {
            // 4 GiB of stereo floats and a second more: RF64, its sizes in a ds64 chunk, read
            // back whole. (Under 4 GiB a WAV file is plain RIFF, as every other test reads.)
            constexpr juce::int64 written = 536870912 + 48000;
            const juce::TemporaryFile output (".wav");
            const auto wrote = writeStereoSilence (output.getFile(), 48000.0, written);
            ASSERT_TRUE (wrote.wasOk()) << wrote.getErrorMessage();

            juce::FileInputStream in (output.getFile());
            char head[16] {};
            in.read (head, sizeof (head));
            EXPECT_EQ (juce::String (head, 4), "RF64");
            EXPECT_EQ (juce::String (head + 12, 4), "ds64");

            auto back = openAudioFile (output.getFile());
            ASSERT_TRUE (back.wasOk()) << back.getErrorMessage();
            EXPECT_EQ ((*back)->getLength(), written);
        }

        TEST (HostFormats, ReadsMp3)
        {
            // The same two tones, 0.5 s at 44.1 kHz, encoded by LAME 3.100 (lame -b 128 --cbr -m s).
            // Its LAME tag gives the encoder's delay and padding, which are trimmed, as gapless
            // players trim them: the tones come out at their original length.
            const auto input = juce::File (VYX_TEST_DATA).getChildFile ("sines-440-660.mp3");
            const juce::TemporaryFile output (".wav");

            const auto result = runHost ({ "render", bundle().getFullPathName(), input.getFullPathName(), output.getFile().getFullPathName(), "--set", "depth=0" });
            ASSERT_EQ (result.exitCode, 0) << result.output;

            const auto rendered = readBack (output.getFile());
            EXPECT_EQ (rendered.sampleRate, 44100.0);
            ASSERT_EQ (rendered.buffer.getNumChannels(), 2);
            EXPECT_EQ (rendered.buffer.getNumSamples(), 22050);
            expectTones (rendered, 0.5);
        }
    } // namespace
} // namespace hosttest
