#include "AudioFiles.h"
#include "Numbers.h"
#include "OutputFiles.h"

namespace vyx::host
{
    namespace
    {
        /** The formats render writes. 32 bits per sample makes JUCE's WAV writer store IEEE
            floats; AIFF and FLAC store integers, of which 24 bits is the most both take. */
        const OutputFormat writableFormats[] = { { ".wav", "32-bit float WAV", 32 },
                                                 { ".aif", "24-bit AIFF", 24 },
                                                 { ".aiff", "24-bit AIFF", 24 },
                                                 { ".flac", "24-bit FLAC", 24 } };

        const OutputFormat* findWritableFormat (const juce::File& file)
        {
            for (const auto& f : writableFormats)
                if (file.getFileExtension().equalsIgnoreCase (f.extension))
                    return &f;

            return nullptr;
        }

        std::unique_ptr<juce::AudioFormat> createWriterFormat (const OutputFormat& format)
        {
            if (format.extension == ".wav")
                return std::make_unique<juce::WavAudioFormat>();

            if (format.extension == ".flac")
                return std::make_unique<juce::FlacAudioFormat>();

            return std::make_unique<juce::AiffAudioFormat>();
        }

        void registerReadableFormats (juce::AudioFormatManager& formats)
        {
            // WAV, AIFF, and as far as this build of JUCE has them FLAC, Ogg Vorbis and MP3.
            formats.registerBasicFormats();
        }

        /** The format a file's first bytes mark it as, whatever its name; MP3 last, as it has
            no marker of its own beyond a tag or a frame's sync bits. */
        std::unique_ptr<juce::AudioFormat> findFormatByContent (const juce::uint8 (&head)[12])
        {
            const auto is = [&] (size_t offset, const char* tag)
            { return std::memcmp (head + offset, tag, std::strlen (tag)) == 0; };

            if ((is (0, "RIFF") || is (0, "RF64") || is (0, "BW64")) && is (8, "WAVE"))
                return std::make_unique<juce::WavAudioFormat>();

            if (is (0, "FORM") && (is (8, "AIFF") || is (8, "AIFC")))
                return std::make_unique<juce::AiffAudioFormat>();

#if JUCE_USE_FLAC
            if (is (0, "fLaC"))
                return std::make_unique<juce::FlacAudioFormat>();
#endif

#if JUCE_USE_OGGVORBIS
            if (is (0, "OggS"))
                return std::make_unique<juce::OggVorbisAudioFormat>();
#endif

#if JUCE_USE_MP3AUDIOFORMAT
            if (is (0, "ID3") || (head[0] == 0xff && (head[1] & 0xe0) == 0xe0))
                return std::make_unique<juce::MP3AudioFormat>();
#endif

            return nullptr;
        }

        std::unique_ptr<juce::AudioFormatReader> createReader (const juce::File& file)
        {
            auto stream = file.createInputStream();

            if (stream == nullptr)
                return nullptr;

            juce::uint8 head[12] {};
            stream->read (head, sizeof (head));

            if (! stream->setPosition (0))
                return nullptr;

            if (const auto format = findFormatByContent (head))
                return std::unique_ptr<juce::AudioFormatReader> (format->createReaderFor (stream.release(), true));

            return nullptr;
        }

        /** "a, b or c" */
        juce::String joinWithOr (const juce::StringArray& items)
        {
            if (items.size() < 2)
                return items.joinIntoString ("");

            return items.joinIntoString (", ", 0, items.size() - 1) + " or " + items[items.size() - 1];
        }
    } // namespace

    juce::StringArray getReadableFormatNames()
    {
        juce::AudioFormatManager formats;
        registerReadableFormats (formats);
        juce::StringArray names;

        for (auto* format : formats)
            names.add (format->getFormatName().upToLastOccurrenceOf (" file", false, false));

        return names;
    }

    juce::StringArray getWritableExtensions()
    {
        juce::StringArray extensions;

        for (const auto& f : writableFormats)
            extensions.add (f.extension);

        return extensions;
    }

    Expected<OutputFormat> findOutputFormat (const juce::File& file)
    {
        if (const auto* format = findWritableFormat (file))
            return *format;

        const auto extension = file.getFileExtension();
        const auto problem = extension.isEmpty() ? juce::String ("no extension names its format")
                                                 : "no writer for '" + extension + "' files";
        const auto choices = " (use " + joinWithOr (getWritableExtensions()) + ")";
        return Error::io ("cannot write " + file.getFullPathName() + ": " + problem + choices);
    }

    namespace
    {
        juce::String cannotRead (const juce::File& file, const juce::String& problem)
        {
            return "cannot read audio file (" + problem + "): " + file.getFullPathName();
        }

        /** A file read through one of the framework's format readers, its header checked. */
        class FileInput final : public AudioInput
        {
        public:
            FileInput (const juce::File& f, std::unique_ptr<juce::AudioFormatReader> r)
                : file (f), reader (std::move (r))
            {
            }

            int getNumChannels() const override
            {
                return (int) reader->numChannels;
            }

            double getSampleRate() const override
            {
                return reader->sampleRate;
            }

            juce::int64 getLength() const override
            {
                return reader->lengthInSamples;
            }

            Expected<int> readNext (juce::AudioBuffer<float>& buffer, int numSamples) override
            {
                const auto count = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, reader->lengthInSamples - position);

                if (count == 0)
                    return 0;

                const auto ok = reader->read (buffer.getArrayOfWritePointers(), getNumChannels(), position, count);

                // A compressed stream that ends inside this read shortens its length to where it
                // ended (which tells the end of the audio from a failed read): what the reader
                // filled in past that is no audio of the file.
                const auto read = (int) juce::jlimit ((juce::int64) 0, (juce::int64) count, reader->lengthInSamples - position);

                if (! ok && read == count)
                    return Error::io (cannotRead (file, "read error at frame " + juce::String (position)));

                position += read;
                return read;
            }

        private:
            juce::File file;
            std::unique_ptr<juce::AudioFormatReader> reader;
            juce::int64 position = 0;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileInput)
        };

        class MemoryInput final : public AudioInput
        {
        public:
            explicit MemoryInput (Audio a)
                : audio (std::move (a))
            {
            }

            int getNumChannels() const override
            {
                return audio.buffer.getNumChannels();
            }

            double getSampleRate() const override
            {
                return audio.sampleRate;
            }

            juce::int64 getLength() const override
            {
                return audio.buffer.getNumSamples();
            }

            Expected<int> readNext (juce::AudioBuffer<float>& buffer, int numSamples) override
            {
                const auto count = juce::jmin (numSamples, audio.buffer.getNumSamples() - position);

                for (int ch = 0; ch < getNumChannels(); ++ch)
                    buffer.copyFrom (ch, 0, audio.buffer, ch, position, count);

                position += count;
                return count;
            }

        private:
            Audio audio;
            int position = 0;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MemoryInput)
        };

        /** Formats whose frames take a fixed number of bytes, so that the file's size bounds the
            length its header may give. */
        bool isUncompressed (const juce::AudioFormatReader& reader)
        {
            return reader.getFormatName() == "WAV file" || reader.getFormatName() == "AIFF file";
        }

        /** Where the samples of a WAV or AIFF file start, found by walking its chunks as the
            framework's readers do; -1 if there is no sample data chunk. */
        juce::int64 findSampleDataStart (const juce::File& file, bool isAiff)
        {
            juce::FileInputStream in (file);

            if (in.failedToOpen() || ! in.setPosition (12))
                return -1;

            for (int chunk = 0; chunk < 100000 && in.getPosition() + 8 <= in.getTotalLength(); ++chunk)
            {
                const auto start = in.getPosition();
                char id[4];
                in.read (id, sizeof (id));
                const auto size = (juce::int64) (juce::uint32) (isAiff ? in.readIntBigEndian() : in.readInt());
                const juce::String tag (id, sizeof (id));

                if (! isAiff && tag == "data")
                    return start + 8;

                if (isAiff && tag == "SSND")
                    return start + 16 + (juce::int64) (juce::uint32) in.readIntBigEndian();

                if (! in.setPosition (start + 8 + size + (size & 1)))
                    return -1;
            }

            return -1;
        }
    } // namespace

    Expected<std::unique_ptr<AudioInput>> openAudioFile (const juce::File& file)
    {
        if (file.isDirectory())
            return Error::io (cannotRead (file, "a folder, not a file"));

        if (! file.existsAsFile())
            return Error::io (cannotRead (file, "no such file"));

        if (juce::FileInputStream stream (file); stream.failedToOpen())
            return Error::io (cannotRead (file, stream.getStatus().getErrorMessage()));

        auto reader = createReader (file);

        if (reader == nullptr)
            return Error::io (cannotRead (file, "not a " + joinWithOr (getReadableFormatNames()) + " file, or its header is damaged"));

        const auto numChannels = (juce::int64) reader->numChannels;

        if (numChannels < 1 || numChannels > maxFileChannels)
            return Error::io (cannotRead (file, juce::String (numChannels) + " channels; it reads 1 to " + juce::String (maxFileChannels)));

        if (! (reader->sampleRate >= minFileSampleRate && reader->sampleRate <= maxFileSampleRate))
            return Error::io (cannotRead (file, "a sample rate of " + juce::String (reader->sampleRate) + " Hz; it reads " + juce::String (minFileSampleRate) + " to " + juce::String (maxFileSampleRate) + " Hz"));

        if (reader->lengthInSamples <= 0)
            return Error::io (cannotRead (file, "holds no audio"));

        if (isUncompressed (*reader))
        {
            const auto bitsPerSample = (juce::int64) reader->bitsPerSample;

            if (bitsPerSample < 8 || bitsPerSample > 64)
                return Error::io (cannotRead (file, juce::String (bitsPerSample) + " bits per sample"));

            const auto bytesPerFrame = numChannels * ((bitsPerSample + 7) / 8);

            const auto dataStart = findSampleDataStart (file, reader->getFormatName() == "AIFF file");

            if (dataStart < 0 || dataStart >= file.getSize())
                return Error::io (cannotRead (file, "holds no audio"));

            const auto framesInFile = (file.getSize() - dataStart) / bytesPerFrame;

            if (reader->lengthInSamples > framesInFile)
                return Error::io (cannotRead (file, "its header gives " + juce::String (reader->lengthInSamples) + " frames; the file holds " + juce::String (framesInFile)));
        }

        return std::unique_ptr<AudioInput> (std::make_unique<FileInput> (file, std::move (reader)));
    }

    std::unique_ptr<AudioInput> makeInput (Audio audio)
    {
        return std::make_unique<MemoryInput> (std::move (audio));
    }

    Expected<Audio> readAudioFile (const juce::File& file)
    {
        auto input = openAudioFile (file);

        if (input.failed())
            return input.getError();

        auto& source = **input;
        Audio audio;
        audio.sampleRate = source.getSampleRate();
        audio.buffer.setSize (source.getNumChannels(), 0);

        constexpr int blockSize = 65536;
        juce::AudioBuffer<float> block (source.getNumChannels(), blockSize);

        for (;;)
        {
            const auto read = source.readNext (block, blockSize);

            if (read.failed())
                return read.getError();

            if (*read == 0)
                return audio;

            const auto start = audio.buffer.getNumSamples();

            if (start > std::numeric_limits<int>::max() - *read)
                return Error::io (cannotRead (file, "too long to hold in memory"));

            audio.buffer.setSize (source.getNumChannels(), start + *read, true, false, true);

            for (int ch = 0; ch < source.getNumChannels(); ++ch)
                audio.buffer.copyFrom (ch, start, block, ch, 0, *read);
        }
    }

    Status writeAudioFile (const juce::File& file, double sampleRate, int numChannels, const std::function<Status (const BlockWriter&)>& produce)
    {
        const auto format = findOutputFormat (file);

        if (format.failed())
            return format.getError();

        const auto cannotWrite = "cannot write " + file.getFullPathName() + ": ";

        const auto write = [&] (const juce::File& temporary) -> Status
        {
            auto stream = std::make_unique<juce::FileOutputStream> (temporary);

            if (! stream->openedOk())
                return Error::io (cannotWrite + stream->getStatus().getErrorMessage());

            const auto writerFormat = createWriterFormat (*format);
            std::unique_ptr<juce::AudioFormatWriter> writer (writerFormat->createWriterFor (stream.get(),
                                                                                            sampleRate,
                                                                                            (unsigned int) numChannels,
                                                                                            format->bitsPerSample,
                                                                                            {},
                                                                                            0));

            if (writer == nullptr)
            {
                const auto asked = juce::String (numChannels) + " channel(s) at " + juce::String (sampleRate) + " Hz";
                return Error::io (cannotWrite + "the " + format->description + " writer does not take " + asked);
            }

            stream.release(); // the writer owns it now

            juce::int64 written = 0;

            const BlockWriter toFile = [&] (const juce::AudioBuffer<float>& block, int numSamples) -> Status
            {
                if (! writer->writeFromAudioSampleBuffer (block, 0, numSamples))
                    return Error::io (cannotWrite + "write error");

                written += numSamples;
                return Status::ok();
            };

            if (auto produced = produce (toFile); produced.failed())
                return produced;

            writer.reset(); // finishes the file's headers and closes it

            // Not every writer reports a failed write, so the file is read back.
            const auto check = createReader (temporary);

            if (check == nullptr || (int) check->numChannels != numChannels || check->lengthInSamples != written)
                return Error::io (cannotWrite + "the written file does not read back whole");

            return Status::ok();
        };

        return replaceFile (file, write);
    }

    Status writeAudioFile (const juce::File& file, const Audio& audio)
    {
        return writeAudioFile (file, audio.sampleRate, audio.buffer.getNumChannels(), [&] (const BlockWriter& write)
                               { return write (audio.buffer, audio.buffer.getNumSamples()); });
    }

    void LevelMeter::add (const juce::AudioBuffer<float>& buffer, int numSamples)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            peak = juce::jmax (peak, buffer.getMagnitude (ch, 0, numSamples));

            const auto* samples = buffer.getReadPointer (ch);

            for (int i = 0; i < numSamples; ++i)
                sumOfSquares += (double) samples[i] * samples[i];
        }

        count += (juce::int64) buffer.getNumChannels() * numSamples;
    }

    float LevelMeter::getRms() const noexcept
    {
        return count > 0 ? (float) std::sqrt (sumOfSquares / (double) count) : 0.0f;
    }

    Expected<Audio> generateSignal (const juce::String& description, double seconds, double sampleRate)
    {
        if (! (seconds > 0.0) || seconds > 3600.0)
            return Error::usage ("--seconds must be above 0 and at most 3600");

        if (! (sampleRate >= 8000.0 && sampleRate <= 384000.0))
            return Error::usage ("--sample-rate must be from 8000 to 384000");

        auto audio = makeConstant (0.0f, 2, seconds, sampleRate);

        const auto kind = description.upToFirstOccurrenceOf (":", false, false);
        const auto argument = description.fromFirstOccurrenceOf (":", false, false);

        if (kind == "sine")
        {
            const auto frequency = parseNumber (argument);

            if (! frequency || ! (*frequency > 0.0 && *frequency < sampleRate / 2.0))
                return Error::usage ("invalid signal '" + description + "': the sine needs a frequency between 0 and half the sample rate");

            for (int i = 0; i < audio.buffer.getNumSamples(); ++i)
            {
                const auto value = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * *frequency * i / sampleRate));

                for (int ch = 0; ch < 2; ++ch)
                    audio.buffer.setSample (ch, i, value);
            }
        }
        else if (description == "noise")
        {
            juce::Random random (0x5679);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < audio.buffer.getNumSamples(); ++i)
                    audio.buffer.setSample (ch, i, random.nextFloat() - 0.5f);
        }
        else if (description == "impulse")
        {
            for (int ch = 0; ch < 2; ++ch)
                audio.buffer.setSample (ch, 0, 1.0f);
        }
        else
        {
            return Error::usage ("unknown signal '" + description + "' (use sine:FREQ, noise or impulse)");
        }

        return audio;
    }

    Audio makeConstant (float value, int numChannels, double seconds, double sampleRate)
    {
        Audio audio;
        audio.sampleRate = sampleRate;
        audio.buffer.setSize (numChannels, juce::roundToInt (seconds * sampleRate));

        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::fill (audio.buffer.getWritePointer (ch), value, audio.buffer.getNumSamples());

        return audio;
    }

    float getPeak (const juce::AudioBuffer<float>& buffer)
    {
        float peak = 0.0f;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            peak = juce::jmax (peak, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));

        return peak;
    }

    float getRms (const juce::AudioBuffer<float>& buffer)
    {
        double sumOfSquares = 0.0;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            sumOfSquares += juce::square ((double) buffer.getRMSLevel (ch, 0, buffer.getNumSamples())) * buffer.getNumSamples();

        const auto count = buffer.getNumChannels() * buffer.getNumSamples();
        return count > 0 ? (float) std::sqrt (sumOfSquares / count) : 0.0f;
    }

    juce::String describePeak (float peak)
    {
        return juce::String (peak, 6) + " (" + (peak > 0.0f ? juce::String (juce::Decibels::gainToDecibels (peak, -1000.0f), 2) + " dBFS" : juce::String ("silence")) + ")";
    }
} // namespace vyx::host
