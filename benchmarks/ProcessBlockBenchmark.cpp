// The plug-in's whole audio callback, TremoloProcessor::processBlock, in-process: the denormal
// guard, the peaks, the parameter reads and the engine. Arguments: channels, block size.
// Parameters: 5 Hz, depth 60 %, stereo 50 % (processBlock), or the plug-in's defaults, where
// stereo is 0 and both channels share one gain (processBlockDefaults).
#include "BenchmarkInput.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
    // Builds a processor for the requested layout and times its callback on fresh noise. Setup
    // stays outside the loop, while the noise copy is part of the figure.
    void run (benchmark::State& state, bool defaults)
    {
        const auto numChannels = (int) state.range (0);
        const auto blockSize = (int) state.range (1);

        // Declared before the processor so that it is destroyed after it: JUCE has to be running
        // for the processor's whole life.
        juce::ScopedJuceInitialiser_GUI juce;
        TremoloProcessor processor;
        juce::AudioProcessor::BusesLayout layout;
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);

        if (! processor.setBusesLayout (layout))
        {
            state.SkipWithError ("layout refused");
            return;
        }

        // Comes after the layout is accepted, so the processor prepares for the channel count it
        // will be given.
        processor.prepareToPlay (48000.0, blockSize);

        // The value is normalised to 0..1, so 0.5 stands for 50 %. The other parameters keep their
        // defaults in both variants.
        if (! defaults)
            processor.apvts.getParameter ("stereo")->setValueNotifyingHost (0.5f);

        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;
        bench::NoisePool noise (numChannels, blockSize);

        for (auto _ : state)
        {
            // Asking for the write pointers each time also drops the buffer's "cleared" mark,
            // which matters because refill writes to the memory directly.
            noise.refill (buffer.getArrayOfWritePointers(), numChannels);
            processor.processBlock (buffer, midi);
            benchmark::ClobberMemory();
        }

        state.counters["ns_per_frame"] = benchmark::Counter ((double) state.iterations() * blockSize * 1.0e-9,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.SetLabel (numChannels == 1 ? "mono" : "stereo");
    }

    void processBlock (benchmark::State& state)
    {
        run (state, false);
    }
    void processBlockDefaults (benchmark::State& state)
    {
        run (state, true);
    }

    void blockSizes (benchmark::internal::Benchmark* b)
    {
        b->ArgNames ({ "channels", "block" });

        for (auto channels : { 2, 1 })
            for (auto block : { 32, 64, 128, 512, 2048 })
                b->Args ({ channels, block });
    }
} // namespace

BENCHMARK (processBlock)->Apply (blockSizes);
// Stereo only, since sharing one gain takes two channels.
BENCHMARK (processBlockDefaults)->ArgNames ({ "channels", "block" })->Args ({ 2, 64 })->Args ({ 2, 512 });

BENCHMARK_MAIN();
