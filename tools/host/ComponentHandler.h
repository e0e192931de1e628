#pragma once

#include "Vst3Interfaces.h"

#include <atomic>

namespace vyx::host
{
    /** The host side of an edit controller: it accepts the controller's edits and restart
        requests, as this host has no automation to record them in and nothing to rescan.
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

    private:
        std::atomic<Steinberg::uint32> refCount { 1 };

        JUCE_DECLARE_NON_COPYABLE (ComponentHandler)
    };
} // namespace vyx::host
