#pragma once

#include "Vst3Interfaces.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

namespace vyx::host
{
    /** The host side of an edit controller: it accepts the controller's edits and restart
        requests, as this host has no automation to record them in and nothing to rescan. It
        keeps the edits in order, for the tests to see the gestures a host would record.
        Reference-counted like every VST3 object; create it with Steinberg::owned (new ...).
    */
    class ComponentHandler final : public Steinberg::Vst::IComponentHandler
    {
    public:
        ComponentHandler() = default;
        ~ComponentHandler() = default;

        //==============================================================================
        Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override;
        Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override;
        Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override;
        Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

        //==============================================================================
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queryIid, void** object) override;
        Steinberg::uint32 PLUGIN_API addRef() override;
        Steinberg::uint32 PLUGIN_API release() override;

        //==============================================================================
        /** The edits since the last call, in order: "begin ID", "perform ID", "end ID". */
        std::vector<juce::String> takeEdits();

    private:
        void record (const char* what, Steinberg::Vst::ParamID id);

        juce::CriticalSection editsLock;
        std::vector<juce::String> edits;
        std::atomic<Steinberg::uint32> refCount { 1 };

        JUCE_DECLARE_NON_COPYABLE (ComponentHandler)
    };
} // namespace vyx::host
