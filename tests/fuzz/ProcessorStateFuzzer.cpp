// libFuzzer target: any bytes given to the processor's setStateInformation. After each input every
// parameter holds a finite value inside its range, and what the processor then saves restores, in
// an instance that held other values, to the same values.

#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <array>
#include <cstdlib>

namespace
{
    const char* const ids[] { "rate", "depth", "stereo", "bypass" };

    struct Instances
    {
        juce::ScopedJuceInitialiser_GUI juce;
        TremoloProcessor restoring, checking;
    };

    Instances* instances = nullptr;

    void set (TremoloProcessor& processor, std::array<float, 4> values)
    {
        for (size_t i = 0; i < values.size(); ++i)
        {
            auto* parameter = processor.apvts.getParameter (ids[i]);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (values[i]));
        }
    }

    void require (bool condition)
    {
        if (! condition)
            std::abort();
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    instances = new Instances();

    // The framework counts a class's objects in a static made with the class's first object, and
    // checks the count when that static is destroyed at exit, in the reverse order of making. An
    // input can leave a binary value (a MemoryBlock) in the state: its counter is made here, so
    // that it is checked after the handler below has torn the instances down.
    [[maybe_unused]] const juce::MemoryBlock firstOfItsClass;

    // Torn down before the framework's leak counters are, so nothing is reported as leaked.
    std::atexit ([]
                 { delete instances; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& restoring = instances->restoring;
    auto& checking = instances->checking;

    set (restoring, { 2.5f, 20.0f, 40.0f, 0.0f });
    restoring.setStateInformation (data, (int) size);

    for (auto* id : ids)
    {
        const auto value = restoring.apvts.getRawParameterValue (id)->load();
        const auto& range = restoring.apvts.getParameter (id)->getNormalisableRange();
        require (std::isfinite (value) && value >= range.start && value <= range.end);
    }

    juce::MemoryBlock saved;
    restoring.getStateInformation (saved);

    set (checking, { 13.5f, 91.0f, 3.0f, 1.0f });
    checking.setStateInformation (saved.getData(), (int) saved.getSize());

    for (auto* id : ids)
        require (juce::exactlyEqual (checking.apvts.getRawParameterValue (id)->load(), restoring.apvts.getRawParameterValue (id)->load()));

    return 0;
}
