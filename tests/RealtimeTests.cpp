// The audio callback must never allocate: this binary counts the allocations
// that each thread makes (JUCE's own threads allocate while the test runs).
#include "TestHelpers.h"

#include <cstdlib>
#include <new>

namespace
{
    // Only the thread that owns a counter touches it, so it needs no lock or atomic, and counting
    // cannot itself allocate.
    thread_local long allocations = 0;
}

// Replaces the global operator for the whole binary. The library's default array and nothrow forms
// forward to it, so a container that grows is counted as well; memory taken straight from malloc
// is not.
void* operator new (std::size_t size)
{
    ++allocations;

    // malloc may answer a request for zero bytes with null, which would be mistaken for exhausted
    // memory here.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void operator delete (void* p) noexcept
{
    std::free (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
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

        // Read only after construction, preparation and the noise buffer, which may allocate; the
        // difference covers just the 100 callbacks.
        const auto before = allocations;
        for (int i = 0; i < 100; ++i)
            processor.processBlock (buffer, midi);

        EXPECT_EQ (allocations - before, 0) << c.name;
    }
}
