/*
 * Answers the calls an edit controller makes on its host: edits and restart requests get kResultOk
 * and change nothing here, so the reference count is the only state. It starts at 1 for the
 * creator, and the release that brings it to 0 deletes the object.
 */
#include "ComponentHandler.h"

namespace vyx::host
{
    using namespace Steinberg;

    //==============================================================================
    tresult PLUGIN_API ComponentHandler::beginEdit (Vst::ParamID)
    {
        return kResultOk;
    }

    tresult PLUGIN_API ComponentHandler::performEdit (Vst::ParamID, Vst::ParamValue)
    {
        return kResultOk;
    }

    tresult PLUGIN_API ComponentHandler::endEdit (Vst::ParamID)
    {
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
            // The pointer handed out carries its own reference, which the caller has to release.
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

    uint32 PLUGIN_API ComponentHandler::release()
    {
        const auto count = --refCount;

        // From here on only the local count may be used.
        if (count == 0)
            delete this;

        return count;
    }
} // namespace vyx::host
