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

        std::unique_ptr<juce::AudioFormatReader> createReader (const juce::File& file)
        {
            juce::AudioFormatManager formats;
            registerReadableFormats (formats);
            return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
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

    Expected<Audio> readAudioFile (const juce::File& file)
    {
        if (! file.existsAsFile())
            return Error::io ("cannot read audio file (no such file): " + file.getFullPathName());

        const auto reader = createReader (file);

        if (reader == nullptr)
            return Error::io ("cannot read audio file (not a " + joinWithOr (getReadableFormatNames()) + " file): " + file.getFullPathName());

        if (reader->lengthInSamples > std::numeric_limits<int>::max() || reader->numChannels == 0 || reader->sampleRate <= 0.0)
            return Error::io ("cannot read audio file (unsupported length, channels or sample rate): " + file.getFullPathName());

        Audio audio;
        audio.sampleRate = reader->sampleRate;
        audio.buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);

        if (! reader->read (&audio.buffer, 0, (int) reader->lengthInSamples, 0, true, true))
            return Error::io ("cannot read audio file (read error): " + file.getFullPathName());

        return audio;
    }

    Status writeAudioFile (const juce::File& file, const Audio& audio)
    {
        const auto format = findOutputFormat (file);

        if (format.failed())
            return format.getError();

        const auto numChannels = audio.buffer.getNumChannels();
        const auto numSamples = audio.buffer.getNumSamples();
        const auto cannotWrite = "cannot write " + file.getFullPathName() + ": ";

        const auto write = [&] (const juce::File& temporary) -> Status
        {
            auto stream = std::make_unique<juce::FileOutputStream> (temporary);

            if (! stream->openedOk())
                return Error::io (cannotWrite + stream->getStatus().getErrorMessage());

            const auto writerFormat = createWriterFormat (*format);
            std::unique_ptr<juce::AudioFormatWriter> writer (writerFormat->createWriterFor (stream.get(),
                                                                                            audio.sampleRate,
                                                                                            (unsigned int) numChannels,
                                                                                            format->bitsPerSample,
                                                                                            {},
                                                                                            0));

            if (writer == nullptr)
            {
                const auto asked = juce::String (numChannels) + " channel(s) at " + juce::String (audio.sampleRate) + " Hz";
                return Error::io (cannotWrite + "the " + format->description + " writer does not take " + asked);
            }

            stream.release(); // the writer owns it now

            if (! writer->writeFromAudioSampleBuffer (audio.buffer, 0, numSamples))
                return Error::io (cannotWrite + "write error");

            writer.reset(); // finishes the file's headers and closes it

            // Not every writer reports a failed write, so the file is read back.
            const auto check = createReader (temporary);

            if (check == nullptr || (int) check->numChannels != numChannels || check->lengthInSamples != numSamples)
                return Error::io (cannotWrite + "the written file does not read back whole");

            return Status::ok();
        };

        return replaceFile (file, write);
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
