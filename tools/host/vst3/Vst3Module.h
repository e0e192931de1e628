#pragma once

#include "Expected.h"
#include "Vst3Instance.h"

namespace vyx::host
{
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

    //==============================================================================
    /** A VST3 bundle opened the way a DAW opens it: the module's shared library is loaded, its
        entry function called and its class factory asked for what it offers.
    */
    class Vst3Module final
    {
    public:
        ~Vst3Module();

        /** Opens a .vst3 bundle (the directory). Fails when the path is missing, is no VST3
            bundle or its library cannot be loaded. */
        static Expected<std::unique_ptr<Vst3Module>> open (const juce::File& bundle);

        /** The shared library inside a bundle for this machine. */
        static Expected<juce::File> findLibrary (const juce::File& bundle);

        FactoryInfo getFactoryInfo() const;
        std::vector<ClassInfo> getClasses() const;

        /** Creates the first audio effect class with its controller. */
        Expected<std::unique_ptr<Vst3Instance>> createInstance() const;

        /** The compatibility class's JSON (IPluginCompatibility::getCompatibilityJSON). */
        Expected<juce::String> getCompatibilityJson() const;

        Steinberg::IPluginFactory* getFactory() const noexcept;

    private:
        struct Impl;
        explicit Vst3Module (std::unique_ptr<Impl>);

        std::unique_ptr<Impl> impl;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vst3Module)
    };
} // namespace vyx::host
