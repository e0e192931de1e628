// Cost of the audio callback: run with build/benchmarks/engine_benchmarks.
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

static void processBlock (benchmark::State& state)
{
    const auto numChannels = static_cast<int> (state.range (0));
    const auto blockSize = static_cast<int> (state.range (1));

    juce::ScopedJuceInitialiser_GUI juce;
    TremoloProcessor processor;
    processor.setPlayConfigDetails (numChannels, numChannels, 48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);
    processor.apvts.getParameter ("stereo")->setValueNotifyingHost (0.5f);

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

BENCHMARK (processBlock)->Args ({ 2, 64 })->Args ({ 2, 512 })->Args ({ 1, 512 });

BENCHMARK_MAIN();
