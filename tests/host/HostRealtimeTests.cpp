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
#include <dlfcn.h>
#include <execinfo.h>
#include <mutex>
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

    // Set once a counting thread found a lock held and began to wait: what the self-test waits for.
    std::atomic<bool> aWaitBegan { false };

    // The mutexes a counting thread locked, with how often: a lock taken for the first time on the
    // audio thread shows even when no other thread held it then.
    constexpr int maxMutexes = 16;
    thread_local pthread_mutex_t* lockedMutexes[maxMutexes];
    thread_local long timesLocked[maxMutexes];
    thread_local int numLockedMutexes = 0, otherMutexes = 0;

    // Where the first allocations and locks on a counting thread came from.
    constexpr int maxTraces = 4, traceDepth = 24;

    struct Traces
    {
        void* frames[maxTraces][traceDepth];
        int sizes[maxTraces];
    };

    thread_local Traces allocationTraces, lockTraces;
    thread_local bool tracing = false;

    // The first backtrace loads the unwinder, allocating: done here, before anything is counted.
    [[maybe_unused]] const int unwinderLoaded = []
    {
        void* frame[1];
        return backtrace (frame, 1);
    }();

    void trace (Traces& traces, long count)
    {
        if (count < maxTraces && ! tracing)
        {
            tracing = true;
            traces.sizes[count] = backtrace (traces.frames[count], traceDepth);
            tracing = false;
        }
    }

    void noteAllocation()
    {
        if (! counting)
            return;

        trace (allocationTraces, allocations);
        ++allocations;
    }

    void noteLock (pthread_mutex_t* mutex)
    {
        trace (lockTraces, locks);
        ++locks;

        for (int i = 0; i < numLockedMutexes; ++i)
        {
            if (lockedMutexes[i] == mutex)
            {
                ++timesLocked[i];
                return;
            }
        }

        if (numLockedMutexes == maxMutexes)
        {
            ++otherMutexes;
            return;
        }

        lockedMutexes[numLockedMutexes] = mutex;
        timesLocked[numLockedMutexes++] = 1;
    }

    void resetCounters()
    {
        allocations = lockWaits = locks = 0;
        numLockedMutexes = otherMutexes = 0;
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
            noteLock (mutex);

        if (result != EBUSY)
            return result;

        if (counting)
        {
            ++lockWaits;
            aWaitBegan = true;
        }

        while ((result = pthread_mutex_trylock (mutex)) == EBUSY)
            sched_yield();

        return result;
    }
}

namespace hosttest
{
    namespace
    {
        void printTraces (const char* what, const Traces& traces, long count)
        {
            for (int i = 0; i < juce::jmin ((int) count, maxTraces); ++i)
            {
                std::cout << what << " " << i + 1 << " on the audio thread:" << std::endl;
                std::fflush (stdout);
                backtrace_symbols_fd (traces.frames[i], traces.sizes[i], fileno (stdout));
            }
        }

        /** Whether one of the recorded calls came from code inside the bundle's module. */
        bool cameFromTheBundle (const Traces& traces, long count)
        {
            const auto library = bundle().getFileNameWithoutExtension() + ".so";

            for (int i = 0; i < juce::jmin ((int) count, maxTraces); ++i)
            {
                for (int frame = 0; frame < traces.sizes[i]; ++frame)
                {
                    Dl_info info {};

                    if (dladdr (traces.frames[i][frame], &info) != 0 && info.dli_fname != nullptr && juce::String (info.dli_fname).endsWith ("/" + library))
                        return true;
                }
            }

            return false;
        }

        TEST (HostRealtime, TheCountersSeeAllocationsLocksAndWaits)
        {
            resetCounters();
            counting = true;
            auto text = std::make_unique<juce::String> ("an allocation");
            std::mutex unheld;
            unheld.lock();
            unheld.unlock();
            counting = false;
            EXPECT_GT (allocations, 0);
            EXPECT_EQ (locks, 1);
            EXPECT_EQ (lockWaits, 0);

            // A lock held by this thread: the other one waits for it, and this one lets go only
            // once that wait has begun.
            std::mutex held;
            std::unique_lock<std::mutex> holding (held);
            aWaitBegan = false;
            std::thread waiter ([&]
                                {
                                    resetCounters();
                                    counting = true;
                                    held.lock();
                                    counting = false;
                                    held.unlock();
                                    EXPECT_EQ (lockWaits, 1); });

            while (! aWaitBegan.load())
                std::this_thread::yield();

            holding.unlock();
            waiter.join();
        }

        /** Input parameter changes that, when the plug-in reads them in process(), make it save
            its state: code of the bundle's that allocates and locks, called on the audio thread. */
        class ChangesThatCallIntoThePlugin final : public Steinberg::Vst::IParameterChanges
        {
        public:
            explicit ChangesThatCallIntoThePlugin (Vst3Instance& i)
                : instance (i)
            {
            }

            Steinberg::int32 PLUGIN_API getParameterCount() override
            {
                if (armed)
                    [[maybe_unused]]
                    const auto state = instance.getState();

                return 0;
            }

            Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32) override
            {
                return nullptr;
            }

            Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&, Steinberg::int32&) override
            {
                return nullptr;
            }

            Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
            {
                *object = nullptr;
                return Steinberg::kNoInterface;
            }

            Steinberg::uint32 PLUGIN_API addRef() override
            {
                return 1;
            }

            Steinberg::uint32 PLUGIN_API release() override
            {
                return 1;
            }

            bool armed = false;

        private:
            Vst3Instance& instance;
        };

        TEST (HostRealtime, AllocationsAndLocksOfTheBundlesOwnCodeInProcessAreCounted)
        {
            Loaded loaded;
            ASSERT_NE (loaded.instance, nullptr);

            ChangesThatCallIntoThePlugin changes (*loaded.instance);
            Vst3Processor::Options options;
            options.inputParameterChanges = &changes;
            auto created = Vst3Processor::create (*loaded.instance, options);
            ASSERT_TRUE (created.wasOk()) << created.getErrorMessage();
            auto processor = created.take();

            std::vector<float> in (512), left (512), right (512);
            const float* inputs[] { in.data(), in.data() };
            float* outputs[] { left.data(), right.data() };
            ASSERT_TRUE (processor->process (inputs, outputs, 512));

            changes.armed = true;
            resetCounters();
            counting = true;
            processor->process (inputs, outputs, 512);
            counting = false;
            changes.armed = false;

            EXPECT_GT (allocations, 0);
            EXPECT_GT (locks, 0);
            EXPECT_TRUE (cameFromTheBundle (allocationTraces, allocations)) << "no allocation traced back into the bundle";
            EXPECT_TRUE (cameFromTheBundle (lockTraces, locks)) << "no lock traced back into the bundle";
        }

        /** The mutexes a counting thread locked, and how often each. */
        std::vector<std::pair<pthread_mutex_t*, long>> lockedSoFar()
        {
            std::vector<std::pair<pthread_mutex_t*, long>> result;

            for (int i = 0; i < numLockedMutexes; ++i)
                result.push_back ({ lockedMutexes[i], timesLocked[i] });

            return result;
        }

        TEST (HostRealtime, ProcessNeverAllocatesNorWaitsAfterTheFirstBlock)
        {
            Loaded loaded;
            ASSERT_NE (loaded.instance, nullptr);
            auto& instance = *loaded.instance;

            constexpr int blockSize = 64, blocksPerCase = 200;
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
                resetCounters();
                counting = true;

                for (int block = 0; block < blocksPerCase; ++block)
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

                // Every lock counts, whether or not another thread held it at the time. Plain
                // blocks take one, once a block: the framework's callback lock, which it shares
                // with prepareToPlay. A parameter change also takes the framework's listener locks
                // of that parameter (the parameter's own and the parameter tree's), at most twice
                // a change; anything more is a lock that should not be on this thread. (A block
                // longer than announced is processed in pieces, each as a block of its own.)
                const auto locked = lockedSoFar();
                const auto pieces = (long) ((c.length + blockSize - 1) / blockSize);
                const auto allowed = (long) blocksPerCase * pieces * (1 + 2 * (long) c.changes.size()) + 2;
                std::cout << "[ LOCKS    ] " << c.name << ": " << locks << " locks of " << locked.size() << " mutexes in "
                          << blocksPerCase << " blocks" << std::endl;
                EXPECT_EQ (otherMutexes, 0) << c.name;

                if (c.changes.empty())
                {
                    EXPECT_EQ (locked.size(), 1u) << c.name;
                    EXPECT_EQ (locks, blocksPerCase) << c.name;
                }
                else
                {
                    EXPECT_LE (locks, allowed) << c.name;
                }

                if (allocations > 0)
                    printTraces ("allocation", allocationTraces, allocations);

                if (locks > (c.changes.empty() ? blocksPerCase : allowed))
                    printTraces ("lock", lockTraces, locks);
            }

            stop = true;
            others.join();
        }
    } // namespace
} // namespace hosttest
