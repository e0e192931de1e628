#pragma once

#include "Expected.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <vector>

namespace Steinberg
{
    class FUnknown;
    class IPluginFactory;

    namespace Vst
    {
        class IComponent;
        class IEditController;
    } // namespace Vst
} // namespace Steinberg

namespace vyx::host
{
    /** A parameter as IEditController::getParameterInfo lists it. */
    struct ParameterInfo
    {
        juce::uint32 id = 0;
        juce::String title, shortTitle, units;
        int stepCount = 0;
        double defaultNormalised = 0.0;
        int unitId = 0;
        int flags = 0;
    };

    struct UnitInfo
    {
        int id = 0, parentId = 0, programListId = 0;
        juce::String name;
    };

    struct ProgramList
    {
        int id = 0;
        juce::String name;
        juce::StringArray programs;
    };

    struct BusInfo
    {
        juce::String name;
        bool isInput = false, isAudio = true, isMain = true, isDefaultActive = false;
        int channelCount = 0;
    };

    //==============================================================================
    /** One plug-in instance created through the raw VST3 interfaces: the audio component and its
        edit controller, initialised with a host context and connected to each other, as a DAW
        sets them up. Destroying it terminates and releases both.
    */
    class Vst3Instance final
    {
    public:
        ~Vst3Instance();

        /** Creates the factory's first audio effect class and its edit controller. */
        static Expected<std::unique_ptr<Vst3Instance>> create (Steinberg::IPluginFactory&, Steinberg::FUnknown* hostContext);

        //==============================================================================
        std::vector<ParameterInfo> getParameters() const;
        std::optional<ParameterInfo> findParameter (juce::uint32 id) const;

        /** The controller's text for a normalised value, and its reverse. */
        juce::String getParameterText (juce::uint32 id, double normalised) const;
        std::optional<double> getNormalisedForText (juce::uint32 id, const juce::String& text) const;

        double getNormalised (juce::uint32 id) const;
        Status setNormalised (juce::uint32 id, double normalised);

        /** The edits the controller reported to the host (IComponentHandler) since the last
            call, in order: "begin ID", "perform ID", "end ID". */
        std::vector<juce::String> takeEdits();

        std::vector<UnitInfo> getUnits() const;
        std::vector<ProgramList> getProgramLists() const;

        //==============================================================================
        std::vector<BusInfo> getBuses() const;

        /** Offers a single-bus arrangement (e.g. mono in, mono out) and reports whether the plug-in
            accepts it; the stereo arrangement is restored afterwards. */
        bool acceptsArrangement (juce::uint64 input, juce::uint64 output);

        bool canProcessSampleSize (int symbolicSampleSize) const;

        //==============================================================================
        /** IComponent::getState through a memory stream. */
        Expected<juce::MemoryBlock> getState() const;

        /** IComponent::setState, then the same bytes to IEditController::setComponentState. */
        Status setState (const juce::MemoryBlock& state);

        /** Hands the component's current state to the controller, which then shows the values the
            component holds, as after a restore; also after a state the component refused. */
        Status syncController();

        Steinberg::Vst::IComponent* getComponent() const noexcept;
        Steinberg::Vst::IEditController* getController() const noexcept;

    private:
        struct Impl;
        explicit Vst3Instance (std::unique_ptr<Impl>);

        std::unique_ptr<Impl> impl;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vst3Instance)
    };

    /** Speaker arrangements used when offering layouts. */
    juce::uint64 monoArrangement();
    juce::uint64 stereoArrangement();
} // namespace vyx::host
