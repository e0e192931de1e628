// Long use through the bundle: the editor opened and closed a thousand times while an audio thread
// plays and the meters move, with the resident memory compared at the 100th and the last cycle.
// VYX_EDITOR_CYCLES sets the number of cycles (1000, the least, by default). Needs an X display.

#include "CapturedStandardError.h"
#include "EditorWindow.h"
#include "HostTestHelpers.h"
#include "Vst3Processor.h"

#include <atomic>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define VYX_SANITIZED 1
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
        #define VYX_SANITIZED 1
    #endif
#endif

namespace hosttest
{
    namespace
    {
        double residentMegabytes()
        {
            long pages = 0, resident = 0;

            if (auto* statm = std::fopen ("/proc/self/statm", "r"))
            {
                if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
                    resident = 0;

                std::fclose (statm);
            }

            return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
        }

        struct Resident
        {
            double atHundred = 0.0, atEnd = 0.0;
        };

        /** Loads the bundle, plays, opens and closes the editor the given number of times, and
            unloads the bundle again. */
        void openEditorsWhileAudioPlays (int cycles, Resident& resident)
        {
            Loaded loaded;
            ASSERT_NE (loaded.instance, nullptr);
            auto& instance = *loaded.instance;

            constexpr int blockSize = 512;
            Vst3Processor::Options options;
            options.maxBlockSize = blockSize;
            auto created = Vst3Processor::create (instance, options);
            ASSERT_TRUE (created.wasOk()) << created.getErrorMessage();
            auto processor = created.take();

            // About real time: a block of 512 frames every 10 ms, its level swelling and falling so
            // that both meters move.
            std::atomic<bool> stop { false };
            std::thread audio ([&]
                               {
                                   juce::Random random (5);
                                   std::vector<float> in (blockSize), left (blockSize), right (blockSize);
                                   const float* inputs[] { in.data(), in.data() };
                                   float* outputs[] { left.data(), right.data() };

                                   for (int block = 0; ! stop.load(); ++block)
                                   {
                                       const auto level = 0.5f + 0.5f * std::sin ((float) block * 0.05f);

                                       for (auto& sample : in)
                                           sample = (random.nextFloat() * 2.0f - 1.0f) * level;

                                       processor->process (inputs, outputs, blockSize);
                                       std::this_thread::sleep_for (std::chrono::milliseconds (10));
                                   } });

            for (int cycle = 1; cycle <= cycles; ++cycle)
            {
                {
                    auto window = EditorWindow::open (instance);
                    EXPECT_TRUE (window.wasOk()) << window.getErrorMessage();

                    if (window.failed())
                        break;

                    (*window)->pump (cycle % 10 == 0 ? 80 : 5); // now and then long enough for meter ticks
                }

                if (cycle == 100)
                    resident.atHundred = residentMegabytes();
            }

            resident.atEnd = residentMegabytes();
            stop = true;
            audio.join();
        }

        TEST (LongRun, AThousandEditorsWhileAudioPlays)
        {
            const auto cycles = juce::jmax (1000, juce::SystemStats::getEnvironmentVariable ("VYX_EDITOR_CYCLES", "1000").getIntValue());
            Resident resident;

            // What the plug-in logs from loading to unloading: assertions other than the framework's
            // own when it opens views fail the test, and so do leaks.
            CapturedStandardError captured;
            openEditorsWhileAudioPlays (cycles, resident);
            const auto unexpected = CapturedStandardError::withoutViewOpeningAssertions (captured.release());
            EXPECT_TRUE (unexpected.isEmpty()) << unexpected.joinIntoString ("\n");

            std::cout << "[ MEMORY   ] resident " << resident.atHundred << " MB after 100 editors, " << resident.atEnd << " MB after " << cycles << std::endl;

#if ! VYX_SANITIZED
            // A leak of a kilobyte or more per editor fails (0.9 MB over the default 900 cycles).
            const auto kilobytesPerEditor = (resident.atEnd - resident.atHundred) * 1024.0 / (cycles - 100);
            EXPECT_LT (kilobytesPerEditor, 1.0) << "KB grown per editor between cycle 100 and cycle " << cycles;
#endif
        }
    } // namespace
} // namespace hosttest
