// libFuzzer target: any bytes given to the built bundle's audio component through
// IComponent::setState, as a host restores a project: the wrapper strips its trailer and hands the
// rest to the plug-in. After each input the parameters hold finite values inside their ranges, the
// saved values do too, what the instance then saves restores in another instance to the same
// values, and the plug-in logs no assertion other than the framework's checks for corrupted data.

#include "CapturedStandardError.h"
#include "SavedState.h"
#include "Vst3Module.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <iostream>

namespace
{
    using namespace vyx::host;

    struct Parameter
    {
        const char* id;
        juce::uint32 vstId;
        double lowest, highest;
    };

    const Parameter parameters[] {
        { "rate", 3493088, 0.1, 16.0 },
        { "depth", 95472323, 0.0, 100.0 },
        { "stereo", 1255118840, 0.0, 100.0 },
        { "bypass", 773352680, 0.0, 1.0 },
    };

    hosttest::CapturedStandardError* captured = nullptr;

    void require (bool condition, const juce::String& what)
    {
        if (! condition)
        {
            if (captured != nullptr)
                std::cerr << captured->release();

            std::cerr << "failed: " << what << std::endl;
            std::abort();
        }
    }

    /** The controller reports the parameter's float value as a double, or the last double it
        was given for it; the value is the float. */
    bool sameValue (double a, double b)
    {
        return juce::exactlyEqual ((float) a, (float) b);
    }

    struct Instances
    {
        Instances()
        {
            auto opened = Vst3Module::open (juce::File (VYX_FUZZ_BUNDLE));
            require (opened.wasOk(), opened.getErrorMessage());
            module = opened.take();

            for (auto* instance : { &restoring, &checking })
            {
                auto created = module->createInstance();
                require (created.wasOk(), created.getErrorMessage());
                *instance = created.take();
            }
        }

        juce::ScopedJuceInitialiser_GUI juce;
        std::unique_ptr<Vst3Module> module;
        std::unique_ptr<Vst3Instance> restoring, checking;
    };

    Instances* instances = nullptr;

    void set (Vst3Instance& instance, std::initializer_list<double> normalised)
    {
        auto value = normalised.begin();

        for (const auto& p : parameters)
            require (instance.setNormalised (p.vstId, *value++).wasOk(), "a parameter that cannot be set");
    }

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    instances = new Instances();
    std::atexit ([]
                 { delete instances; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& restoring = *instances->restoring;
    auto& checking = *instances->checking;
    hosttest::CapturedStandardError capture;
    captured = &capture;

    set (restoring, { 0.15, 0.2, 0.4, 0.0 });
    [[maybe_unused]] const auto refused = restoring.setState (juce::MemoryBlock (data, size));
    require (restoring.syncController().wasOk(), "no state to show");
    auto saved = restoring.getState();
    require (saved.wasOk(), "no state saved");
    const auto savedState = SavedState::parse (*saved);

    for (const auto& p : parameters)
    {
        const auto shown = restoring.getNormalised (p.vstId);
        require (std::isfinite (shown) && shown >= 0.0 && shown <= 1.0, "a parameter outside its range");

        const auto value = savedState.getValue (p.id);
        require (value.has_value(), "a parameter that the save does not name");
        require (std::isfinite (*value) && *value >= p.lowest && *value <= p.highest, "a saved value outside its range");
    }

    set (checking, { 0.9, 0.91, 0.03, 1.0 });
    require (checking.setState (*saved).wasOk(), "a saved state refused");

    for (const auto& p : parameters)
    {
        const auto restored = checking.getNormalised (p.vstId), shown = restoring.getNormalised (p.vstId);
        require (sameValue (restored, shown),
                 juce::String ("a value lost between save and restore: ") + p.id + " shown " + juce::String (shown, 9) + ", saved " + juce::String (savedState.getValue (p.id).value_or (-1.0), 9) + ", restored " + juce::String (restored, 9));
    }

    const auto unexpected = hosttest::CapturedStandardError::withoutReaderAssertions (capture.release());
    captured = nullptr;
    require (unexpected.isEmpty(), unexpected.joinIntoString ("\n"));
    return 0;
}
