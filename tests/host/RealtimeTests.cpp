// The audio thread through the bundle's IAudioProcessor::process, after its first block, must never
// allocate or wait for a lock, also in blocks that carry automation, host-bypass and program
// changes, and while other threads use the controller and save the state. This program puts a
// counter in front of glibc's allocator and of pthread_mutex_lock, which the plug-in (a shared
// library) calls through this program's symbols, and counts per thread.

#include "HostTestHelpers.h"
#include "Vst3Processor.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <execinfo.h>
#include <pthread.h>
#include <sched.h>
#include <thread>

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
}

namespace
{
    thread_local bool counting = false;
    thread_local long allocations = 0, lockWaits = 0, locks = 0;

    // Where the first allocations on a counting thread came from, for the report.
    constexpr int maxTraces = 4, traceDepth = 24;
    thread_local void* traces[maxTraces][traceDepth];
    thread_local int traceSizes[maxTraces];
    thread_local bool tracing = false;

    void noteAllocation()
    {
        if (! counting)
            return;

        if (allocations < maxTraces && ! tracing)
        {
            tracing = true;
            traceSizes[allocations] = backtrace (traces[allocations], traceDepth);
            tracing = false;
        }

        ++allocations;
    }
} // namespace

extern "C"
{
    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, size_t size)
    {
        noteAllocation();
        return __libc_realloc (pointer, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    // A lock that is free is taken at once; one that is held counts as a wait, and is then
    // waited for by yielding (the test host needs no more than that).
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        auto result = pthread_mutex_trylock (mutex);

        if (counting)
            ++locks;

        if (result != EBUSY)
            return result;

        if (counting)
            ++lockWaits;

        while ((result = pthread_mutex_trylock (mutex)) == EBUSY)
            sched_yield();

        return result;
    }
}

namespace hosttest
{
    namespace
    {
        void printTraces()
        {
            for (int i = 0; i < juce::jmin ((int) allocations, maxTraces); ++i)
            {
                std::cout << "allocation " << i + 1 << " on the audio thread:" << std::endl;
                std::fflush (stdout);
                backtrace_symbols_fd (traces[i], traceSizes[i], fileno (stdout));
            }
        }

        TEST (HostRealtime, TheCountersSeeAllocationsAndWaits)
        {
            counting = true;
            const auto before = allocations;
            auto text = std::make_unique<juce::String> ("an allocation");
            counting = false;
            EXPECT_GT (allocations, before);

            std::mutex mutex;
            std::unique_lock<std::mutex> held (mutex);
            std::thread waiter ([&]
                                {
                                    counting = true;
                                    const std::lock_guard<std::mutex> lock (mutex);
                                    EXPECT_EQ (lockWaits, 1); });
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            held.unlock();
            waiter.join();
        }

        TEST (HostRealtime, ProcessNeverAllocatesNorWaitsAfterTheFirstBlock)
        {
            Loaded loaded;
            ASSERT_NE (loaded.instance, nullptr);
            auto& instance = *loaded.instance;

            constexpr int blockSize = 64;
            Vst3Processor::Options options;
            options.maxBlockSize = 4 * blockSize;
            options.announcedBlockSize = blockSize;
            auto created = Vst3Processor::create (instance, options);
            ASSERT_TRUE (created.wasOk()) << created.getErrorMessage();
            auto processor = created.take();

            std::vector<float> in (4 * blockSize), left (4 * blockSize), right (4 * blockSize);
            const float* inputs[] { in.data(), in.data() };
            float* outputs[] { left.data(), right.data() };
            ASSERT_TRUE (processor->process (inputs, outputs, blockSize)); // the first block may set up

            // Others at work meanwhile: the controller and the state, as in a session.
            std::atomic<bool> stop { false };
            std::thread others ([&]
                                {
                                    juce::Random random (3);

                                    while (! stop.load())
                                    {
                                        [[maybe_unused]] const auto set = instance.setNormalised (ids::depth, random.nextDouble());
                                        [[maybe_unused]] const auto state = instance.getState();
                                    } });

            const struct
            {
                const char* name;
                std::vector<std::pair<juce::uint32, double>> changes;
                int length = blockSize;
            } cases[] {
                { "plain blocks", {} },
                { "automation", { { ids::rate, 0.3 }, { ids::depth, 0.9 }, { ids::stereo, 0.5 } } },
                { "the plug-in's bypass", { { ids::bypass, 1.0 } } },
                { "the plug-in's bypass off", { { ids::bypass, 0.0 } } },
                { "host bypass", { { ids::hostBypass, 1.0 } } },
                { "host bypass off", { { ids::hostBypass, 0.0 } } },
                { "a program change", { { ids::program, 0.5 } } },
                { "another program", { { ids::program, 1.0 } } },
                { "blocks four times longer than announced", { { ids::depth, 0.7 } }, 4 * blockSize },
            };

            juce::Random random (4);

            for (const auto& c : cases)
            {
                allocations = lockWaits = locks = 0;
                counting = true;

                for (int block = 0; block < 200; ++block)
                {
                    for (const auto& [id, value] : c.changes)
                        processor->queueParameterChange (id, random.nextInt (blockSize), block % 2 == 0 ? value : 1.0 - value);

                    for (auto& sample : in)
                        sample = random.nextFloat() - 0.5f;

                    processor->process (inputs, outputs, c.length);
                }

                counting = false;
                EXPECT_EQ (allocations, 0) << c.name;
                EXPECT_EQ (lockWaits, 0) << c.name << " (" << locks << " locks taken)";

                if (allocations > 0)
                    printTraces();
            }

            stop = true;
            others.join();
        }
    } // namespace
} // namespace hosttest
