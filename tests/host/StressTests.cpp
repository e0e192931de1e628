// One instance of the bundle driven from four threads at once, as a busy DAW session does: the
// audio thread processes 64-frame blocks with automation and host-bypass changes in the process
// data, one thread sets parameters (the program too) through the controller, one saves the
// component state again and again, and this thread, the host's message thread, opens and closes
// the editor's view (serving the plug-in's events on its run loop) and restores the latest saved
// state between views. Runs for VYX_STRESS_SECONDS (3 by default) under an X display.
//
// The restores run on the message thread because VST3 says so and JUCE holds a host to it: with a
// host run loop, it asserts on IComponent::setState from any other thread.

#include "CapturedStandardError.h"
#include "EditorWindow.h"
#include "HostTestHelpers.h"
#include "Vst3Processor.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace hosttest
{
    namespace
    {
        constexpr int blockSize = 64;

        double stressSeconds()
        {
            const auto text = juce::SystemStats::getEnvironmentVariable ("VYX_STRESS_SECONDS", "3");
            return juce::jmax (0.5, text.getDoubleValue());
        }

        /** What the audio thread found, read once it has stopped. */
        struct AudioReport
        {
            juce::int64 blocks = 0, failedBlocks = 0, louderSamples = 0, samplesNotFinite = 0;
        };

        void runAudio (Vst3Processor& processor, const std::atomic<bool>& stop, AudioReport& report)
        {
            juce::Random random (1);
            constexpr int rightOffset = 7;
            std::vector<float> noise (48000 + blockSize + rightOffset);

            for (auto& sample : noise)
                sample = random.nextFloat() * 2.0f - 1.0f;

            float left[blockSize], right[blockSize];
            float* outputs[] { left, right };
            const juce::uint32 automated[] { ids::rate, ids::depth, ids::stereo, ids::bypass };
            bool hostBypass = false;

            while (! stop.load())
            {
                const auto* input = noise.data() + random.nextInt (48000);
                const float* inputs[] { input, input + rightOffset };

                for (auto id : automated)
                    if (random.nextInt (4) == 0)
                        processor.queueParameterChange (id, random.nextInt (blockSize), random.nextDouble());

                if (random.nextInt (50) == 0)
                {
                    hostBypass = ! hostBypass;
                    processor.queueParameterChange (ids::hostBypass, 0, hostBypass ? 1.0 : 0.0);
                }

                if (! processor.process (inputs, outputs, blockSize))
                    ++report.failedBlocks;

                for (int ch = 0; ch < 2; ++ch)
                {
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const auto out = outputs[ch][i];

                        if (! std::isfinite (out))
                            ++report.samplesNotFinite;
                        else if (std::abs (out) > std::abs (inputs[ch][i]))
                            ++report.louderSamples;
                    }
                }

                ++report.blocks;
            }
        }

        void runController (Vst3Instance& instance, const std::atomic<bool>& stop, juce::int64& changes)
        {
            juce::Random random (2);
            const juce::uint32 targets[] { ids::rate, ids::depth, ids::stereo, ids::bypass, ids::program };

            while (! stop.load())
            {
                const auto id = targets[random.nextInt ((int) std::size (targets))];
                [[maybe_unused]] const auto set = instance.setNormalised (id, random.nextDouble());
                ++changes;
                std::this_thread::yield();
            }
        }

        /** The states the saving thread makes, for the message thread to restore. */
        struct StateExchange
        {
            void publish (juce::MemoryBlock state)
            {
                const std::lock_guard<std::mutex> lock (mutex);
                latest = std::move (state);
                ++saves;
            }

            juce::MemoryBlock take()
            {
                const std::lock_guard<std::mutex> lock (mutex);
                return std::exchange (latest, {});
            }

            std::mutex mutex;
            juce::MemoryBlock latest;
            juce::int64 saves = 0, failures = 0;
        };

        void runSaving (Vst3Instance& instance, const std::atomic<bool>& stop, StateExchange& exchange)
        {
            while (! stop.load())
            {
                auto state = instance.getState();

                if (state.failed())
                    ++exchange.failures;
                else
                    exchange.publish (state.take());

                std::this_thread::yield();
            }
        }

        /** Loads the bundle, runs the four threads on one instance and checks what they left, and
            unloads the bundle again. */
        void stressOneInstance()
        {
            Loaded loaded;
            ASSERT_NE (loaded.instance, nullptr);
            auto& instance = *loaded.instance;

            Vst3Processor::Options options;
            options.maxBlockSize = blockSize;
            auto created = Vst3Processor::create (instance, options);
            ASSERT_TRUE (created.wasOk()) << created.getErrorMessage();
            auto processor = created.take();

            std::atomic<bool> stop { false };
            AudioReport audio;
            StateExchange states;
            juce::int64 controllerChanges = 0, restores = 0, restoreFailures = 0, editorsOpened = 0;

            std::thread audioThread (runAudio, std::ref (*processor), std::cref (stop), std::ref (audio));
            std::thread controllerThread (runController, std::ref (instance), std::cref (stop), std::ref (controllerChanges));
            std::thread savingThread (runSaving, std::ref (instance), std::cref (stop), std::ref (states));

            const auto end = juce::Time::getMillisecondCounterHiRes() + stressSeconds() * 1000.0;

            while (juce::Time::getMillisecondCounterHiRes() < end)
            {
                auto window = EditorWindow::open (instance);
                EXPECT_TRUE (window.wasOk()) << window.getErrorMessage();

                if (window.failed())
                    break;

                ++editorsOpened;

                for (int i = 0; i < 1 + (int) (editorsOpened % 4); ++i)
                {
                    (*window)->pump (15);

                    if (const auto state = states.take(); ! state.isEmpty())
                    {
                        restoreFailures += instance.setState (state).failed() ? 1 : 0;
                        ++restores;
                    }
                }
            }

            stop = true;
            audioThread.join();
            controllerThread.join();
            savingThread.join();

            std::cout << "[ STRESS ] " << audio.blocks << " blocks, " << controllerChanges << " controller changes, "
                      << states.saves << " saves, " << restores << " restores, " << editorsOpened << " editors opened" << std::endl;

            EXPECT_GT (audio.blocks, 0);
            EXPECT_GT (controllerChanges, 0);
            EXPECT_GT (states.saves, 0);
            EXPECT_GT (restores, 0);
            EXPECT_GT (editorsOpened, 0);
            EXPECT_EQ (audio.failedBlocks, 0);
            EXPECT_EQ (audio.samplesNotFinite, 0);
            EXPECT_EQ (audio.louderSamples, 0) << "the gains lie in [0, 1]";
            EXPECT_EQ (states.failures, 0);
            EXPECT_EQ (restoreFailures, 0);

            // Settled again: a final set of values, sent with the next block as a playing host sends
            // them (JUCE's controller leaves the processor alone while the host plays), comes back
            // exactly from the saved state in a fresh instance.
            const struct
            {
                const char* assignment;
                const char* id;
                double value;
            } finalValues[] {
                { "rate=7.25", "rate", 7.25 },
                { "depth=42.5", "depth", 42.5 },
                { "stereo=66.6", "stereo", 66.6 },
                { "773352680=On", "bypass", 1.0 },
            };

            for (const auto& v : finalValues)
            {
                const auto setting = resolveParameter (instance, v.assignment);
                ASSERT_TRUE (setting.wasOk()) << setting.getErrorMessage();
                ASSERT_TRUE (processor->queueParameterChange (setting->id, 0, setting->normalised));
            }

            std::vector<float> silence (blockSize), left (blockSize), right (blockSize);
            const float* inputs[] { silence.data(), silence.data() };
            float* outputs[] { left.data(), right.data() };
            ASSERT_TRUE (processor->process (inputs, outputs, blockSize));
            processor.reset();

            const auto saved = instance.getState();
            ASSERT_TRUE (saved.wasOk());

            auto fresh = loaded.createAnother();
            ASSERT_NE (fresh, nullptr);
            ASSERT_TRUE (fresh->setState (*saved).wasOk());
            const auto restored = fresh->getState();
            ASSERT_TRUE (restored.wasOk());

            const auto savedState = SavedState::parse (*saved), restoredState = SavedState::parse (*restored);

            for (const auto& v : finalValues)
            {
                EXPECT_NEAR (savedState.getValue (v.id).value_or (-1.0), v.value, 1.0e-4) << v.id;
                EXPECT_EQ (restoredState.getValue (v.id), savedState.getValue (v.id)) << v.id;
            }
        }

        TEST (Stress, FourThreadsOnOneInstance)
        {
            // What the plug-in logs from loading to unloading: assertions other than the framework's
            // own when it opens views fail the test, and so do leaks.
            CapturedStandardError captured;
            stressOneInstance();
            const auto unexpected = CapturedStandardError::withoutViewOpeningAssertions (captured.release());
            EXPECT_TRUE (unexpected.isEmpty()) << unexpected.joinIntoString ("\n");
        }
    } // namespace
} // namespace hosttest
