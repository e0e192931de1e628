/*
 * Makes test audio and measures levels. generateSignal checks its arguments, has makeConstant
 * allocate a silent stereo buffer of the right length, then writes the signal the description
 * names into it. Levels can be taken in two ways: LevelMeter gathers a peak and a sum of squares
 * as blocks arrive, while the free getPeak and getRms work on one whole buffer. describePeak turns
 * a peak into text.
 */
#include "Signals.h"
#include "Numbers.h"

namespace vyx::host
{
    void LevelMeter::add (const juce::AudioBuffer<float>& buffer, int numSamples)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            peak = juce::jmax (peak, buffer.getMagnitude (ch, 0, numSamples));

            const auto* samples = buffer.getReadPointer (ch);

            // Summed in double: over long audio a float total would grow too coarse to register
            // small squares.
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
        // The negated test also refuses NaN, for which seconds > 0.0 is false.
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
                // The phase comes from the sample index, not a running sum, so rounding errors do
                // not build up over a long signal.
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
        // generateSignal's limits keep this within an int: 3600 s at 384000 Hz is 1382400000
        // samples.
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

        // RMS squared times the sample count gives back the channel's sum of squares: 0.5 over 100
        // samples gives 25.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            sumOfSquares += juce::square ((double) buffer.getRMSLevel (ch, 0, buffer.getNumSamples())) * buffer.getNumSamples();

        const auto count = buffer.getNumChannels() * buffer.getNumSamples();
        return count > 0 ? (float) std::sqrt (sumOfSquares / count) : 0.0f;
    }

    juce::String describePeak (float peak)
    {
        // The floor of -1000 dB replaces the default of -100, at which all peaks below 0.00001
        // would read the same.
        return juce::String (peak, 6) + " (" + (peak > 0.0f ? juce::String (juce::Decibels::gainToDecibels (peak, -1000.0f), 2) + " dBFS" : juce::String ("silence")) + ")";
    }
} // namespace vyx::host
