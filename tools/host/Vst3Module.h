#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <vector>

namespace Steinberg
{
    class IPluginFactory;
    namespace Vst
    {
        class IComponent;
        class IAudioProcessor;
        class IEditController;
    } // namespace Vst
} // namespace Steinberg

namespace vyx::host
{
    //==============================================================================
    /** What IPluginFactory::getFactoryInfo reports. */
    struct FactoryInfo
    {
        juce::String vendor, url, email;
        int flags = 0;
    };

    /** One entry of the factory's class list, merged from PClassInfo, PClassInfo2 and PClassInfoW. */
    struct ClassInfo
    {
        int index = 0;
        juce::String category, name, subCategories, vendor, version, sdkVersion, classId;
        juce::uint32 classFlags = 0;
        int cardinality = 0;
        bool unicodeInfoMatches = false; // the wide-character description carries the same strings
    };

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

        std::vector<ParameterInfo> getParameters() const;
        std::optional<ParameterInfo> findParameter (juce::uint32 id) const;

        /** The controller's text for a normalised value, and its reverse. */
        juce::String getParameterText (juce::uint32 id, double normalised) const;
        std::optional<double> getNormalisedForText (juce::uint32 id, const juce::String& text) const;

        double getNormalised (juce::uint32 id) const;
        bool setNormalised (juce::uint32 id, double normalised);

        std::vector<UnitInfo> getUnits() const;
        std::vector<ProgramList> getProgramLists() const;

        std::vector<BusInfo> getBuses() const;

        /** Offers a single-bus arrangement (e.g. mono in, mono out) and reports whether the plug-in
            accepts it; the stereo arrangement is restored afterwards. */
        bool acceptsArrangement (juce::uint64 input, juce::uint64 output);

        bool canProcessSampleSize (int symbolicSampleSize) const;

        /** IComponent::getState / setState through a memory stream. */
        juce::MemoryBlock getState() const;
        bool setState (const juce::MemoryBlock& state);

        Steinberg::Vst::IComponent* getComponent() const noexcept;
        Steinberg::Vst::IEditController* getController() const noexcept;

    private:
        struct Impl;
        friend class Vst3Module;
        explicit Vst3Instance (std::unique_ptr<Impl>);

        std::unique_ptr<Impl> impl;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vst3Instance)
    };

    //==============================================================================
    /** A VST3 bundle opened the way a DAW opens it: the module's shared library is loaded, its
        entry function called and its class factory asked for what it offers.
    */
    class Vst3Module final
    {
    public:
        ~Vst3Module();

        /** Opens a .vst3 bundle (the directory). Returns nullptr and sets the error when the path
            is missing, is no VST3 bundle or its library cannot be loaded. */
        static std::unique_ptr<Vst3Module> open (const juce::File& bundle, juce::String& error);

        /** The shared library inside a bundle for this machine, or an error. */
        static juce::File findLibrary (const juce::File& bundle, juce::String& error);

        FactoryInfo getFactoryInfo() const;
        std::vector<ClassInfo> getClasses() const;

        /** Creates the first audio effect class with its controller. */
        std::unique_ptr<Vst3Instance> createInstance (juce::String& error) const;

        /** The compatibility class's JSON (IPluginCompatibility::getCompatibilityJSON). */
        std::optional<juce::String> getCompatibilityJson (juce::String& error) const;

        Steinberg::IPluginFactory* getFactory() const noexcept;

    private:
        struct Impl;
        explicit Vst3Module (std::unique_ptr<Impl>);

        std::unique_ptr<Impl> impl;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vst3Module)
    };

    /** Speaker arrangements used when offering layouts. */
    juce::uint64 monoArrangement();
    juce::uint64 stereoArrangement();

} // namespace vyx::host
