// The audio callback must never allocate. This binary puts a counter in front of
// glibc's allocator, which operator new and JUCE's HeapBlock both end up in, and
// counts per thread (JUCE's own threads allocate while the test runs).
#include "TestHelpers.h"

#include <cstdlib>

// glibc's own entry points. The replacements below forward to these, because calling malloc from
// within malloc would recurse without end.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
}

namespace
{
    // Starts from a constant, so a thread can count from its very first allocation without any
    // set-up.
    thread_local long allocations = 0;
}

// free is not replaced: the memory still comes from glibc's heap, so its own free releases it, and
// releases are not counted.
extern "C"
{
    void* malloc (size_t size)
    {
        ++allocations;
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        ++allocations;
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, size_t size)
    {
        ++allocations;
        return __libc_realloc (pointer, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        ++allocations;
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        ++allocations;
        *result = __libc_memalign (alignment, size);
        // posix_memalign reports failure through its return value, not through errno.
        return *result != nullptr ? 0 : ENOMEM;
    }
}

// Guards the next test, whose zero would mean nothing if the replacements were never reached. The
// heap block and the String object account for at least 2.
TEST (Realtime, TheCounterSeesAllocations)
{
    const auto before = allocations;
    juce::HeapBlock<float> block (1000);
    auto text = std::make_unique<juce::String> ("not on the audio thread");
    EXPECT_GE (allocations - before, 2);
}

TEST (Realtime, ProcessBlockNeverAllocates)
{
    const struct
    {
        const char* name;
        juce::AudioChannelSet layout;
        float bypass;
    } cases[] {
        { "stereo", juce::AudioChannelSet::stereo(), 0.0f },
        { "stereo bypassed", juce::AudioChannelSet::stereo(), 1.0f },
        { "mono", juce::AudioChannelSet::mono(), 0.0f },
    };

    for (const auto& c : cases)
    {
        TremoloProcessor processor;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.layout);
        layout.outputBuses.add (c.layout);
        ASSERT_TRUE (processor.setBusesLayout (layout));
        processor.prepareToPlay (48000.0, 512);
        test::setParameter (processor, "stereo", 50.0f);
        test::setParameter (processor, "bypass", c.bypass);

        auto buffer = test::noise (c.layout.size(), 512);
        juce::MidiBuffer midi;

        // Read after the set-up, since preparing and building the buffers may allocate. The 100
        // blocks cover 51200 samples, a little over a second.
        const auto before = allocations;
        for (int i = 0; i < 100; ++i)
            processor.processBlock (buffer, midi);

        EXPECT_EQ (allocations - before, 0) << c.name;
    }
}
