/*
 * Gives a VST3 edit controller somewhere to report its gestures and answers kResultOk to each
 * report. The edit callbacks go through record into a list that takeEdits hands over and empties,
 * both under editsLock. Lifetime follows the reference count, which starts at 1 for the creator.
 */
#include "ComponentHandler.h"

namespace vyx::host
{
    using namespace Steinberg;

    //==============================================================================
    tresult PLUGIN_API ComponentHandler::beginEdit (Vst::ParamID id)
    {
        record ("begin", id);
        return kResultOk;
    }

    tresult PLUGIN_API ComponentHandler::performEdit (Vst::ParamID id, Vst::ParamValue)
    {
        record ("perform", id);
        return kResultOk;
    }

    tresult PLUGIN_API ComponentHandler::endEdit (Vst::ParamID id)
    {
        record ("end", id);
        return kResultOk;
    }

    tresult PLUGIN_API ComponentHandler::restartComponent (int32)
    {
        return kResultOk;
    }

    //==============================================================================
    tresult PLUGIN_API ComponentHandler::queryInterface (const TUID queryIid, void** object)
    {
        if (FUnknownPrivate::iidEqual (queryIid, Vst::IComponentHandler::iid) || FUnknownPrivate::iidEqual (queryIid, FUnknown::iid))
        {
            // The caller gets a reference of its own and must release it.
            addRef();
            *object = this;
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API ComponentHandler::addRef()
    {
        return ++refCount;
    }

    std::vector<juce::String> ComponentHandler::takeEdits()
    {
        const juce::ScopedLock lock (editsLock);
        // Moves the list out and leaves an empty one, so no edit is returned twice.
        return std::exchange (edits, {});
    }

    void ComponentHandler::record (const char* what, Vst::ParamID id)
    {
        const juce::ScopedLock lock (editsLock);
        edits.push_back (juce::String (what) + " " + juce::String (id));
    }

    uint32 PLUGIN_API ComponentHandler::release()
    {
        // Kept in a local because the member is gone once the object deletes itself.
        const auto count = --refCount;

        if (count == 0)
            delete this;

        return count;
    }
} // namespace vyx::host
