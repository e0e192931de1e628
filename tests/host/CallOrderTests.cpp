// Processing started, fed and saved in the orders real hosts use, through the bundle's raw VST3
// interfaces: whatever the order, the LFO runs at the rate for the sample rate in use, the audio
// is the tremolo's formula (tests/dsp/Formula.h) to the bit, and the state comes back intact.

#include "../dsp/Formula.h"
#include "HostTestHelpers.h"
#include "Vst3Processor.h"

#include <atomic>
#include <thread>

namespace hosttest
{
    namespace
    {
        using Step = Vst3Processor::Step;

        /** getState, then setState, over and over on a thread of its own, as a host's GUI thread
            does while audio runs; counts the states that did not hold the values expected. */
        class StateRoundTrips final
        {
        public:
            StateRoundTrips (Vst3Instance& instance, Values expected)
                : thread ([this, &instance, expected]
                          {
                              while (! stop.load())
                              {
                                  const auto state = instance.getState();
                                  const auto parsed = SavedState::parse (state.wasOk() ? *state : juce::MemoryBlock());
                                  const auto holds = [&] (const char* id, double value)
                                  { return std::abs (parsed.getValue (id).value_or (-1.0) - value) < 1.0e-4; };

                                  if (state.failed() || ! holds ("rate", expected.rate) || ! holds ("depth", expected.depth) || ! holds ("stereo", expected.stereo)
                                      || instance.setState (*state).failed())
                                      ++wrong;

                                  ++done;
                              } })
            {
            }

            ~StateRoundTrips()
            {
                finish();
            }

            void finish()
            {
                stop = true;

                if (thread.joinable())
                    thread.join();
            }

            std::atomic<int> done { 0 }, wrong { 0 };

        private:
            std::atomic<bool> stop { false };
            std::thread thread;
        };

        constexpr int maxBlockSize = 512, numBlocks = 40;

        /** How a host starts, feeds and saves the plug-in. */
        struct Order
        {
            const char* order;
            std::vector<Step> startOrder;
            double sampleRate;
            double laterSampleRate; // told halfway by setupProcessing while active; 0: none
            bool outputParameterChanges;
            const std::vector<int>& blockLengths; // in turn
            bool stateRoundTrips; // getState and setState on another thread meanwhile
            int programAtBlock; // the host's program menu selects Choppy before this block; -1: none
        };

        /** Processes noise through a fresh instance in the order, and through the formula with the
            plain values read back from the plug-in's state after each block; expects the same
            bits, and the state intact. */
        void expectFormula (const Order& row)
        {
            Loaded loaded;
            ASSERT_NE (loaded.instance, nullptr);

            Vst3Processor::Options options;
            options.sampleRate = row.sampleRate;
            options.maxBlockSize = maxBlockSize;
            options.startOrder = row.startOrder;
            options.outputParameterChanges = row.outputParameterChanges;
            auto created = Vst3Processor::create (*loaded.instance, options);
            ASSERT_TRUE (created.wasOk()) << created.getErrorMessage();
            auto processor = created.take();

            // Rate 0.4 of its range, full depth, half the stereo offset: a fast LFO, so a rate
            // for the wrong sample rate shows within a block.
            for (auto [id, value] : { std::pair { ids::rate, 0.4 }, { ids::depth, 1.0 }, { ids::stereo, 0.5 } })
                ASSERT_TRUE (processor->queueParameterChange (id, 0, value));

            formula::Tremolo reference { row.sampleRate, 0.0 };
            Noise noise;
            std::vector<std::vector<float>> in (2, std::vector<float> ((size_t) maxBlockSize)), out = in, expected = in;
            const float* inputs[] { in[0].data(), in[1].data() };
            float* outputs[] { out[0].data(), out[1].data() };
            std::optional<Values> first;
            std::unique_ptr<StateRoundTrips> roundTrips;

            for (int b = 0; b < numBlocks; ++b)
            {
                SCOPED_TRACE ("block " + std::to_string (b));

                if (b == numBlocks / 2 && row.laterSampleRate > 0.0)
                {
                    ASSERT_TRUE (processor->setSampleRate (row.laterSampleRate).wasOk());
                    reference = { row.laterSampleRate, 0.0 }; // prepared again, the LFO starts over
                }

                // Both threads at work before the second half.
                if (b == numBlocks / 2 && roundTrips != nullptr)
                    while (roundTrips->done.load() < 3)
                        std::this_thread::yield();

                if (b == row.programAtBlock)
                {
                    ASSERT_TRUE (loaded.instance->setNormalised (ids::program, 0.3).wasOk());
                }

                const auto length = row.blockLengths[(size_t) b % row.blockLengths.size()];

                for (int ch = 0; ch < 2; ++ch)
                {
                    noise.fill (in[(size_t) ch]);
                    expected[(size_t) ch] = in[(size_t) ch];
                }

                ASSERT_TRUE (processor->process (inputs, outputs, length));

                const auto state = loaded.state();
                const Values values { state.getValue ("rate").value_or (-1.0), state.getValue ("depth").value_or (-1.0), state.getValue ("stereo").value_or (-1.0) };
                reference.process (expected[0].data(), expected[1].data(), length, (float) values.rate, (float) values.depth, (float) values.stereo);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < length; ++i)
                        ASSERT_EQ (formula::bits (out[(size_t) ch][(size_t) i]), formula::bits (expected[(size_t) ch][(size_t) i]))
                            << "channel " << ch << ", sample " << i << " of " << length << ": " << out[(size_t) ch][(size_t) i]
                            << " instead of " << expected[(size_t) ch][(size_t) i] << " (rate " << values.rate << " Hz)";

                if (! first)
                {
                    first = values;

                    if (row.stateRoundTrips)
                        roundTrips = std::make_unique<StateRoundTrips> (*loaded.instance, values);
                }
            }

            if (roundTrips != nullptr)
            {
                roundTrips->finish();
                EXPECT_GT (roundTrips->done.load(), 0);
                EXPECT_EQ (roundTrips->wrong.load(), 0) << "of " << roundTrips->done.load() << " round trips";
            }

            // The state holds what the host set, or the program's values.
            expectValues (loaded.state(), row.programAtBlock >= 0 ? Values { 8.0, 90.0, 0.0 } : *first, "the state at the end");
        }

        TEST (HostCallOrders, TheAudioIsTheFormulasInTheOrdersHostsCall)
        {
            const std::vector<int> fullBlocks { maxBlockSize }, varyingBlocks { 512, 1, 37, 256, 511, 100, 7, 480 };

            const Order rows[] {
                // Ardour 8.12 (VST3PI::update_processor, then activate): the order the VST3
                // documentation gives.
                { "setupProcessing, setActive, setProcessing", { Step::setupProcessing, Step::setActive, Step::setProcessing }, 48000.0, 0.0, true, fullBlocks, false, -1 },
                // Qtractor 1.5.4 activates the component as it creates the instance, before its
                // engine's setupProcessing.
                { "setActive before setupProcessing", { Step::setActive, Step::setupProcessing, Step::setProcessing }, 48000.0, 0.0, true, fullBlocks, false, -1 },
                // Qtractor 1.5.4's activate(): setProcessing, then setActive.
                { "setProcessing before setActive", { Step::setupProcessing, Step::setProcessing, Step::setActive }, 96000.0, 0.0, true, fullBlocks, false, -1 },
                // Qtractor 1.5.4 adding the plug-in to a running engine: both of the above.
                { "setActive, setupProcessing, setProcessing, setActive", { Step::setActive, Step::setupProcessing, Step::setProcessing, Step::setActive }, 44100.0, 0.0, true, fullBlocks, false, -1 },
                // Qtractor 1.5.4 restarting its engine at another rate calls setupProcessing on an
                // instance that stays active and processing.
                { "a new sample rate while active", { Step::setupProcessing, Step::setActive, Step::setProcessing }, 48000.0, 44100.0, true, fullBlocks, false, -1 },
                // Qtractor 1.5.4, after any restartComponent: getState then setState on its GUI
                // thread while the audio runs.
                { "getState and setState on another thread", { Step::setupProcessing, Step::setActive, Step::setProcessing }, 48000.0, 0.0, true, fullBlocks, true, -1 },
                // Qtractor 1.5.4 passes no outputParameterChanges, also when a program chosen on
                // the controller leaves the plug-in parameters to report from the audio thread.
                { "no outputParameterChanges", { Step::setupProcessing, Step::setActive, Step::setProcessing }, 48000.0, 0.0, false, fullBlocks, false, 5 },
                // Qtractor 1.5.4 sends blocks of any length up to the maximum it announced.
                { "blocks of varying length below the maximum", { Step::setupProcessing, Step::setActive, Step::setProcessing }, 48000.0, 0.0, true, varyingBlocks, false, -1 },
                // Everything Qtractor 1.5.4 does, at once.
                { "Qtractor 1.5.4 all together", { Step::setActive, Step::setupProcessing, Step::setProcessing, Step::setActive }, 48000.0, 0.0, false, varyingBlocks, true, -1 },
            };

            for (const auto& row : rows)
            {
                SCOPED_TRACE (row.order);
                expectFormula (row);
            }
        }
    } // namespace
} // namespace hosttest
