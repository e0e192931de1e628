// The engine alone, with each build of its inner loops, next to the formula as the processor
// computed it one sample at a time before the engine (two std::sin calls per stereo frame).
// Arguments: channels, block size. Parameters: 5 Hz, depth 60 %, stereo 50 %.
#include "BenchmarkInput.h"
#include "LfoPhase.h"
#include "TremoloEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
    using namespace vyx::dsp;

    // Turns the run's totals into a time per frame. The rate flag divides the count by the
    // measured seconds and the invert flag flips the result, so the 1.0e-9 makes it nanoseconds:
    // 1000 iterations of 512 frames in 1.024 ms give 0.000512 / 0.001024 = 0.5, inverted to 2 ns
    // per frame.
    void setCounters (benchmark::State& state, int numChannels, int blockSize)
    {
        // Nanoseconds per frame (one sample of every channel).
        state.counters["ns_per_frame"] = benchmark::Counter ((double) state.iterations() * blockSize * 1.0e-9,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.SetLabel (numChannels == 1 ? "mono" : "stereo");
    }

    // The shared body of the four engine benchmarks, which differ only in the instruction set they
    // pass. Engine, noise and buffers are set up before the loop, so only the loop body is timed.
    void runEngine (benchmark::State& state, InstructionSet set)
    {
        if (! isSupported (set))
        {
            // SkipWithError only marks the run as failed and does not leave the function; the
            // return keeps kernels this processor cannot execute from being called.
            state.SkipWithError ("not supported by this processor");
            return;
        }

        const auto numChannels = (int) state.range (0);
        const auto blockSize = (int) state.range (1);

        TremoloEngine engine (getKernels (set));
        engine.prepare (48000.0);
        bench::NoisePool noise (numChannels, blockSize);
        std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
        // Both pointers exist even for mono; numChannels then keeps the refill to the first.
        float* channels[] { left.data(), right.data() };

        for (auto _ : state)
        {
            // The engine works in place, so each pass needs its input written again. This copy is
            // inside the timed loop; inputCopyOnly gives its share of the figure.
            noise.refill (channels, numChannels);
            engine.setParameters (5.0f, 60.0f, 50.0f);
            // Keeps the compiler from dropping the result, and with the clobber below, the sample
            // writes that nothing here reads.
            benchmark::DoNotOptimize (engine.process (channels, numChannels, blockSize));
            benchmark::ClobberMemory();
        }

        setCounters (state, numChannels, blockSize);
    }

    void engineAvx512 (benchmark::State& state)
    {
        runEngine (state, InstructionSet::avx512);
    }
    void engineAvx2 (benchmark::State& state)
    {
        runEngine (state, InstructionSet::avx2);
    }
    void engineSse2 (benchmark::State& state)
    {
        runEngine (state, InstructionSet::sse2);
    }
    void enginePortable (benchmark::State& state)
    {
        runEngine (state, InstructionSet::portable);
    }

    /** The modulation as the processor did it before the engine: the reference for "before". */
    void formulaOneSampleAtATime (benchmark::State& state)
    {
        const auto numChannels = (int) state.range (0);
        const auto blockSize = (int) state.range (1);

        bench::NoisePool noise (numChannels, blockSize);
        std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
        float* channels[] { left.data(), right.data() };
        // Position in the cycle, from 0 up to but not including 1, carried from one iteration to
        // the next so the modulation runs on across blocks.
        double phase = 0.0;

        // Maps a phase to 0..1: phase 0 gives 0.5, 0.25 gives 1 and 0.75 gives 0. At depth 0.6 the
        // gain 1 - lfo * depth therefore moves between 1 and 0.4.
        const auto lfo = [] (double p)
        { return static_cast<float> (std::sin (p * 6.283185307179586)) * 0.5f + 0.5f; };
        // One subtraction is enough because the argument stays below 2: a phase below 1 plus at
        // most the offset of 0.25.
        const auto wrap = [] (double p)
        { return p >= 1.0 ? p - 1.0 : p; };

        for (auto _ : state)
        {
            noise.refill (channels, numChannels);
            // 5 / 48000 is 1/9600 of a cycle per frame, so a full cycle takes 9600 frames.
            const auto increment = 5.0 / 48000.0;
            const auto depth = 60.0f / 100.0f;
            const auto offset = static_cast<double> (50.0f / 100.0f * 0.5f);

            for (int i = 0; i < blockSize; ++i)
            {
                left[(size_t) i] *= 1.0f - lfo (phase) * depth;

                // Reads the same phase as the left channel, a quarter cycle ahead, so the phase
                // may advance only after both channels are done.
                if (numChannels > 1)
                    right[(size_t) i] *= 1.0f - lfo (wrap (phase + offset)) * depth;

                phase = wrap (phase + increment);
            }

            benchmark::ClobberMemory();
        }

        setCounters (state, numChannels, blockSize);
    }

    /** Only the copy of fresh input that every benchmark here pays for too. */
    void inputCopyOnly (benchmark::State& state)
    {
        const auto numChannels = (int) state.range (0);
        const auto blockSize = (int) state.range (1);
        bench::NoisePool noise (numChannels, blockSize);
        std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
        float* channels[] { left.data(), right.data() };

        for (auto _ : state)
        {
            noise.refill (channels, numChannels);
            benchmark::ClobberMemory();
        }

        setCounters (state, numChannels, blockSize);
    }

    // Where the engine's time goes: the phases of a block alone, and the sine alone (per value).
    void phasesOnly (benchmark::State& state)
    {
        const auto blockSize = (int) state.range (0);
        std::vector<double> phases ((size_t) blockSize);
        double phase = 0.0;

        for (auto _ : state)
        {
            // The returned phase starts the next block, which also makes each call depend on the
            // one before.
            phase = fillPhases (phase, 5.0 / 48000.0, phases.data(), blockSize);
            benchmark::DoNotOptimize (phases.data());
            benchmark::ClobberMemory();
        }

        setCounters (state, 1, blockSize);
        // setCounters has just labelled the run "mono" for its channel count of 1, which means
        // nothing here, so the label is cleared.
        state.SetLabel ("");
    }

    void sineOnly (benchmark::State& state)
    {
        // The argument is the enumerator's integer value, as cast in the registration at the end
        // of the file.
        const auto set = (InstructionSet) state.range (0);

        if (! isSupported (set))
        {
            state.SkipWithError ("not supported by this processor");
            return;
        }

        const auto& kernels = getKernels (set);
        std::vector<double> phases (512);
        std::vector<float> values (512);
        // Filled once, outside the loop, so the timing covers the sine alone; it only reads these
        // phases as input.
        fillPhases (0.0, 5.0 / 48000.0, phases.data(), 512);

        for (auto _ : state)
        {
            benchmark::DoNotOptimize (kernels.sine (phases.data(), values.data(), 512));
            benchmark::ClobberMemory();
        }

        setCounters (state, 1, 512);
        state.SetLabel (kernels.name);
    }

    void blockSizes (benchmark::internal::Benchmark* b)
    {
        // The order matters: the benchmarks read channels as range (0) and block as range (1).
        b->ArgNames ({ "channels", "block" });

        for (auto channels : { 2, 1 })
            for (auto block : { 32, 64, 128, 512, 2048 })
                b->Args ({ channels, block });
    }
} // namespace

BENCHMARK (engineAvx512)->Apply (blockSizes);
BENCHMARK (engineAvx2)->Apply (blockSizes);
BENCHMARK (engineSse2)->Apply (blockSizes);
BENCHMARK (enginePortable)->Apply (blockSizes);
BENCHMARK (formulaOneSampleAtATime)->Apply (blockSizes);
BENCHMARK (inputCopyOnly)->Apply (blockSizes);
BENCHMARK (phasesOnly)->ArgName ("block")->Arg (512);
// The set shows up as a bare number in the benchmark's name; the label from kernels.name tells
// which one ran.
BENCHMARK (sineOnly)->ArgName ("set")->Arg ((int) InstructionSet::avx512)->Arg ((int) InstructionSet::avx2)->Arg ((int) InstructionSet::sse2)->Arg ((int) InstructionSet::portable);
