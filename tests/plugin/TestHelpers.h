#pragma once

// GCC 12's -Wuse-after-free reports the framework's HeapBlock freeing its data on the path where
// allocating an AudioBuffer throws; the block is still empty there, so nothing is freed twice (a
// false positive). Silenced for the framework's headers alone.
#if defined(__GNUC__) && ! defined(__clang__)
    #pragma GCC diagnostic push
    #pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
#include <juce_audio_processors/juce_audio_processors.h>
#if defined(__GNUC__) && ! defined(__clang__)
    #pragma GCC diagnostic pop
#endif

#include "Params.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace test
{
    /** Sets a parameter to a plain value the way a host does, and returns the
        value the parameter settled on (after snapping to its interval). */
    inline float setParameter (TremoloProcessor& processor, const juce::String& id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);

        if (parameter == nullptr)
        {
            ADD_FAILURE() << "no parameter " << id;
            return 0.0f;
        }

        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        return processor.apvts.getRawParameterValue (id)->load();
    }

    inline float getParameter (TremoloProcessor& processor, const juce::String& id)
    {
        return processor.apvts.getRawParameterValue (id)->load();
    }

    inline juce::AudioBuffer<float> makeBuffer (int numChannels, int numSamples,
                                                std::function<float (int channel, int sample)> signal)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (channel, i, signal (channel, i));

        return buffer;
    }

    inline juce::AudioBuffer<float> noise (int numChannels, int numSamples, juce::int64 seed = 1)
    {
        juce::Random random (seed);
        return makeBuffer (numChannels, numSamples, [&] (int, int)
                           { return random.nextFloat() * 2.0f - 1.0f; });
    }

    inline juce::AudioBuffer<float> constant (int numChannels, int numSamples, float value)
    {
        return makeBuffer (numChannels, numSamples, [=] (int, int)
                           { return value; });
    }

    /** Runs the whole buffer through the processor, split into blocks of the given sizes. */
    inline void processInBlocks (TremoloProcessor& processor, juce::AudioBuffer<float>& buffer, const std::vector<int>& blockSizes)
    {
        juce::MidiBuffer midi;
        int start = 0;

        for (auto size : blockSizes)
        {
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, size);
            processor.processBlock (block, midi);
            start += size;
        }

        EXPECT_EQ (start, buffer.getNumSamples()) << "the block sizes do not cover the buffer";
    }

    inline void process (TremoloProcessor& processor, juce::AudioBuffer<float>& buffer)
    {
        processInBlocks (processor, buffer, { buffer.getNumSamples() });
    }

    /** A tree in the binary form a saved state holds (juce::ValueTree::writeToStream). */
    inline juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream stream;
        tree.writeToStream (stream);
        return stream.getMemoryBlock();
    }

    inline bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;

        for (int channel = 0; channel < a.getNumChannels(); ++channel)
            if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;

        return true;
    }

    /** The textbook tremolo: gain = 1 - depth * (0.5 + 0.5 sin (2 pi phase)), with
        the right channel's phase ahead by stereo / 100 half-cycles. Computed in
        double precision with its own phase bookkeeping, as a check on the
        processor. */
    struct Reference
    {
        struct Segment
        {
            int numSamples;
            float rate, depth, stereo;
        };

        double sampleRate = 48000.0;
        double phase = 0.0;

        /** Gains for each sample of a segment, [channel][sample]. */
        std::vector<std::vector<double>> gains (const Segment& segment)
        {
            std::vector<std::vector<double>> result (2, std::vector<double> ((size_t) segment.numSamples));
            const auto offset = segment.stereo / 200.0;

            for (int i = 0; i < segment.numSamples; ++i)
            {
                const auto phases = { phase, std::fmod (phase + offset, 1.0) };
                size_t channel = 0;

                for (auto p : phases)
                    result[channel++][(size_t) i] = 1.0 - segment.depth / 100.0 * (0.5 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * p));

                phase = std::fmod (phase + segment.rate / sampleRate, 1.0);
            }

            return result;
        }
    };
}
