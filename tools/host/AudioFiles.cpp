#include "AudioFiles.h"

namespace vyx::host
{
    std::optional<Audio> readAudioFile (const juce::File& file, juce::String& error)
    {
        if (! file.existsAsFile())
        {
            error = "cannot read audio file (no such file): " + file.getFullPathName();
            return {};
        }

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
        {
            error = "cannot read audio file (not a WAV or AIFF file): " + file.getFullPathName();
            return {};
        }

        if (reader->lengthInSamples > std::numeric_limits<int>::max() || reader->numChannels == 0 || reader->sampleRate <= 0.0)
        {
            error = "cannot read audio file (unsupported length, channels or sample rate): " + file.getFullPathName();
            return {};
        }

        Audio audio;
        audio.sampleRate = reader->sampleRate;
        audio.buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);

        if (! reader->read (&audio.buffer, 0, (int) reader->lengthInSamples, 0, true, true))
        {
            error = "cannot read audio file (read error): " + file.getFullPathName();
            return {};
        }

        return audio;
    }

    bool writeFloatWav (const juce::File& file, const Audio& audio, juce::String& error)
    {
        if (! file.getParentDirectory().isDirectory())
        {
            error = "cannot write " + file.getFullPathName() + ": its folder does not exist";
            return false;
        }

        if (file.isDirectory())
        {
            error = "cannot write " + file.getFullPathName() + ": it is a folder";
            return false;
        }

        juce::TemporaryFile temporary (file);

        {
            auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());

            if (! stream->openedOk())
            {
                error = "cannot write " + file.getFullPathName() + ": " + stream->getStatus().getErrorMessage();
                return false;
            }

            // 32 bits per sample makes JUCE's WAV writer store IEEE floats.
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(),
                                                                                  audio.sampleRate,
                                                                                  (unsigned int) audio.buffer.getNumChannels(),
                                                                                  32,
                                                                                  {},
                                                                                  0));

            if (writer == nullptr)
            {
                error = "cannot write " + file.getFullPathName() + ": no WAV writer for this format";
                return false;
            }

            stream.release(); // the writer owns it now

            if (! writer->writeFromAudioSampleBuffer (audio.buffer, 0, audio.buffer.getNumSamples()) || ! writer->flush())
            {
                error = "cannot write " + file.getFullPathName() + ": write error";
                return false;
            }
        }

        if (! temporary.overwriteTargetFileWithTemporary())
        {
            error = "cannot write " + file.getFullPathName() + ": could not move the finished file into place";
            return false;
        }

        return true;
    }

    std::optional<Audio> generateSignal (const juce::String& description, double seconds, double sampleRate, juce::String& error)
    {
        if (! (seconds > 0.0) || seconds > 3600.0)
        {
            error = "--seconds must be above 0 and at most 3600";
            return {};
        }

        if (! (sampleRate >= 8000.0 && sampleRate <= 384000.0))
        {
            error = "--sample-rate must be from 8000 to 384000";
            return {};
        }

        Audio audio;
        audio.sampleRate = sampleRate;
        audio.buffer.setSize (2, juce::roundToInt (seconds * sampleRate));
        audio.buffer.clear();

        const auto kind = description.upToFirstOccurrenceOf (":", false, false);
        const auto argument = description.fromFirstOccurrenceOf (":", false, false);

        if (kind == "sine")
        {
            const auto frequency = argument.getDoubleValue();

            if (! argument.containsOnly ("0123456789.") || ! (frequency > 0.0 && frequency < sampleRate / 2.0))
            {
                error = "invalid signal '" + description + "': the sine needs a frequency between 0 and half the sample rate";
                return {};
            }

            for (int i = 0; i < audio.buffer.getNumSamples(); ++i)
            {
                const auto value = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));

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
            error = "unknown signal '" + description + "' (use sine:FREQ, noise or impulse)";
            return {};
        }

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
