/*
 * Builds a plug-in's component and edit controller from its factory, wires them together and wraps
 * the calls a host makes on them. create works in a fixed order: component, controller,
 * connection, processor. It hands out an instance only when all three interfaces exist, so the
 * other methods use those pointers without checking. Parameter, unit and program queries go to the
 * controller, bus queries and saved state to the component or its processor. State passes between
 * the two halves as bytes in a memory stream. Teardown in ~Impl undoes the setup, also one that
 * stopped halfway.
 */
#include "Vst3Instance.h"
#include "ComponentHandler.h"
#include "Vst3Interfaces.h"

namespace vyx::host
{
    using namespace Steinberg;

    //==============================================================================
    struct Vst3Instance::Impl
    {
        // component and processor are two interfaces of one object; the controller is either that
        // object as well or a second one.
        IPtr<Vst::IComponent> component;
        IPtr<Vst::IEditController> controller;
        IPtr<Vst::IAudioProcessor> processor;
        IPtr<ComponentHandler> handler;
        IPtr<Vst::IConnectionPoint> componentConnection, controllerConnection;
        // True for a controller created from its own class: it was initialised separately, so it
        // is owed its own terminate.
        bool separateController = false;

        // Also runs for a half-built Impl when create returns early, hence the null checks.
        ~Impl()
        {
            if (componentConnection != nullptr && controllerConnection != nullptr)
            {
                // Each side drops its peer while both objects are still alive and initialised.
                componentConnection->disconnect (controllerConnection);
                controllerConnection->disconnect (componentConnection);
            }

            // These are extra references to the same objects. They go before terminate, so that
            // the main pointers below are the last ones held here.
            componentConnection = nullptr;
            controllerConnection = nullptr;
            processor = nullptr;

            if (controller != nullptr)
            {
                // The controller lets go of the handler first, so it has nowhere to report edits
                // while it shuts down.
                controller->setComponentHandler (nullptr);

                // A component that is its own controller gets its one terminate below; calling it
                // here too would end the same object twice.
                if (separateController)
                    controller->terminate();
            }

            controller = nullptr;

            if (component != nullptr)
                component->terminate();

            component = nullptr;
        }

        /** The controller the component names, or the component itself if it is its own. */
        void createController (IPluginFactory& factory, FUnknown* hostContext)
        {
            if (FUnknownPtr<Vst::IEditController> single (component); single != nullptr)
            {
                // The member takes a reference of its own, since single gives up its one at the
                // end of the if. separateController stays false.
                controller = single;
                return;
            }

            TUID controllerId {};
            void* object = nullptr;

            // On this and the next failure the controller stays null, which create turns into its
            // error.
            if (component->getControllerClassId (controllerId) != kResultOk)
                return;

            if (factory.createInstance (controllerId, Vst::IEditController::iid, &object) != kResultOk || object == nullptr)
                return;

            // createInstance has already counted a reference for the caller; owned takes it over
            // without adding another.
            controller = owned (static_cast<Vst::IEditController*> (object));
            separateController = true;

            if (controller->initialize (hostContext) != kResultOk)
            {
                // A controller whose initialize failed is released without terminate, and the flag
                // is reset to match the empty pointer.
                controller = nullptr;
                separateController = false;
            }
        }

        /** Connects a separate controller to the component, and starts it from the component's
            state, as a DAW does. */
        void connect()
        {
            // The handler is in place before the connection and the first state, so edits reported
            // during those steps are recorded too.
            handler = owned (new ComponentHandler());
            controller->setComponentHandler (handler);

            if (separateController)
            {
                componentConnection = FUnknownPtr<Vst::IConnectionPoint> (component);
                controllerConnection = FUnknownPtr<Vst::IConnectionPoint> (controller);

                // The link is made only if both objects offer the interface. ~Impl applies the
                // same test, so disconnect is called just for pairs connected here.
                if (componentConnection != nullptr && controllerConnection != nullptr)
                {
                    componentConnection->connect (controllerConnection);
                    controllerConnection->connect (componentConnection);
                }
            }

            auto stream = owned (new MemoryStream());

            if (component->getState (stream) == kResultOk)
            {
                // Writing left the position at the end of the state; without the rewind the
                // controller would find nothing to read.
                stream->seek (0, IBStream::kIBSeekSet, nullptr);
                controller->setComponentState (stream);
            }
        }
    };

    //==============================================================================
    Vst3Instance::Vst3Instance (std::unique_ptr<Impl> i)
        : impl (std::move (i))
    {
    }

    Vst3Instance::~Vst3Instance() = default;

    // Every early return destroys impl, and its destructor undoes the steps done so far, so the
    // error paths need no cleanup of their own.
    Expected<std::unique_ptr<Vst3Instance>> Vst3Instance::create (IPluginFactory& factory, FUnknown* hostContext)
    {
        const auto info = findClass (factory, kVstAudioEffectClass);

        if (! info)
            return Error::plugin ("the plug-in failed to load: it offers no audio effect class");

        auto impl = std::make_unique<Impl>();
        void* object = nullptr;

        if (factory.createInstance (info->cid, Vst::IComponent::iid, &object) != kResultOk || object == nullptr)
            return Error::plugin ("the plug-in failed to load: its audio component could not be created");

        impl->component = owned (static_cast<Vst::IComponent*> (object));

        if (impl->component->initialize (hostContext) != kResultOk)
        {
            // Cleared here so that ~Impl does not call terminate on a component that was never
            // initialised.
            impl->component = nullptr;
            return Error::plugin ("the plug-in failed to load: its audio component failed to initialise");
        }

        impl->createController (factory, hostContext);

        if (impl->controller == nullptr)
            return Error::plugin ("the plug-in failed to load: its edit controller could not be created");

        impl->connect();
        impl->processor = FUnknownPtr<Vst::IAudioProcessor> (impl->component);

        if (impl->processor == nullptr)
            return Error::plugin ("the plug-in failed to load: its component is no audio processor");

        // The constructor is private, so std::make_unique could not call it.
        return std::unique_ptr<Vst3Instance> (new Vst3Instance (std::move (impl)));
    }

    Vst::IComponent* Vst3Instance::getComponent() const noexcept
    {
        return impl->component;
    }

    Vst::IEditController* Vst3Instance::getController() const noexcept
    {
        return impl->controller;
    }

    //==============================================================================
    std::vector<ParameterInfo> Vst3Instance::getParameters() const
    {
        std::vector<ParameterInfo> parameters;

        for (int32 i = 0; i < impl->controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};

            // Entries the controller fails to describe are left out, so a position in the result
            // can differ from the controller's index. Use the id to identify a parameter.
            if (impl->controller->getParameterInfo (i, info) != kResultOk)
                continue;

            parameters.push_back ({ info.id,
                                    fromVstString (info.title),
                                    fromVstString (info.shortTitle),
                                    fromVstString (info.units),
                                    (int) info.stepCount,
                                    info.defaultNormalizedValue,
                                    (int) info.unitId,
                                    (int) info.flags });
        }

        return parameters;
    }

    std::optional<ParameterInfo> Vst3Instance::findParameter (juce::uint32 id) const
    {
        // Fetches the whole list from the controller on each call; for many lookups, call
        // getParameters once and search that. If an id occurs twice, the first entry wins.
        for (const auto& p : getParameters())
            if (p.id == id)
                return p;

        return {};
    }

    juce::String Vst3Instance::getParameterText (juce::uint32 id, double normalised) const
    {
        Vst::String128 text {};

        // A failure comes back as an empty string, which a caller cannot tell from a parameter
        // whose text is empty.
        if (impl->controller->getParamStringByValue (id, normalised, text) != kResultOk)
            return {};

        return fromVstString (text);
    }

    std::optional<double> Vst3Instance::getNormalisedForText (juce::uint32 id, const juce::String& text) const
    {
        Vst::String128 vstText {};
        // Text too long for a String128 is cut before the controller sees it.
        toVstString (text, vstText);
        Vst::ParamValue value = 0.0;

        // An empty optional means the controller could not turn the text into a value, whereas 0.0
        // is a valid result.
        if (impl->controller->getParamValueByString (id, vstText, value) != kResultOk)
            return {};

        return value;
    }

    double Vst3Instance::getNormalised (juce::uint32 id) const
    {
        return impl->controller->getParamNormalized (id);
    }

    std::vector<juce::String> Vst3Instance::takeEdits()
    {
        // create sets the handler in connect, before any instance exists; the other branch merely
        // yields an empty list.
        return impl->handler != nullptr ? impl->handler->takeEdits() : std::vector<juce::String> {};
    }

    Status Vst3Instance::setNormalised (juce::uint32 id, double normalised)
    {
        // Addresses the controller only: nothing here passes the value on to the processor, and no
        // gesture is recorded by this call itself.
        if (impl->controller->setParamNormalized (id, normalised) != kResultOk)
            return Error::plugin ("the edit controller refused the value " + juce::String (normalised) + " for parameter " + juce::String (id));

        return Status::ok();
    }

    std::vector<UnitInfo> Vst3Instance::getUnits() const
    {
        std::vector<UnitInfo> units;

        // IUnitInfo is an optional interface of the controller; without it the list is empty,
        // which is not treated as an error.
        if (FUnknownPtr<Vst::IUnitInfo> unitInfo (impl->controller); unitInfo != nullptr)
        {
            for (int32 i = 0; i < unitInfo->getUnitCount(); ++i)
            {
                Vst::UnitInfo info {};

                if (unitInfo->getUnitInfo (i, info) == kResultOk)
                    units.push_back ({ (int) info.id, (int) info.parentUnitId, (int) info.programListId, fromVstString (info.name) });
            }
        }

        return units;
    }

    std::vector<ProgramList> Vst3Instance::getProgramLists() const
    {
        std::vector<ProgramList> lists;

        if (FUnknownPtr<Vst::IUnitInfo> unitInfo (impl->controller); unitInfo != nullptr)
        {
            for (int32 i = 0; i < unitInfo->getProgramListCount(); ++i)
            {
                Vst::ProgramListInfo info {};

                if (unitInfo->getProgramListInfo (i, info) != kResultOk)
                    continue;

                ProgramList list { (int) info.id, fromVstString (info.name), {} };

                for (int32 p = 0; p < info.programCount; ++p)
                {
                    // The buffer is zeroed for each program and its name is added whatever
                    // getProgramName returns, so programs[p] keeps belonging to program p.
                    Vst::String128 name {};
                    unitInfo->getProgramName (info.id, p, name);
                    list.programs.add (fromVstString (name));
                }

                lists.push_back (list);
            }
        }

        return lists;
    }

    //==============================================================================
    std::vector<BusInfo> Vst3Instance::getBuses() const
    {
        std::vector<BusInfo> buses;

        // Fixes the order of the result: audio inputs, audio outputs, event inputs, event outputs.
        // An effect with one audio input, one audio output and one event input gives three entries
        // in that order.
        for (auto type : { Vst::kAudio, Vst::kEvent })
        {
            for (auto direction : { Vst::kInput, Vst::kOutput })
            {
                for (int32 i = 0; i < impl->component->getBusCount (type, direction); ++i)
                {
                    Vst::BusInfo info {};

                    if (impl->component->getBusInfo (type, direction, i, info) != kResultOk)
                        continue;

                    buses.push_back ({ fromVstString (info.name),
                                       direction == Vst::kInput,
                                       type == Vst::kAudio,
                                       info.busType == Vst::kMain,
                                       (info.flags & Vst::BusInfo::kDefaultActive) != 0,
                                       (int) info.channelCount });
                }
            }
        }

        return buses;
    }

    bool Vst3Instance::acceptsArrangement (juce::uint64 input, juce::uint64 output)
    {
        // Copies, because setBusArrangements takes pointers to non-const values. The count of 1 on
        // each side offers exactly one input and one output bus.
        Vst::SpeakerArrangement in = input, out = output;
        const auto accepted = impl->processor->setBusArrangements (&in, 1, &out, 1) == kResultTrue;

        // Stereo is offered again after a refusal too, since the first call may have changed the
        // buses either way. The answer to this second call does not affect the result.
        Vst::SpeakerArrangement stereoIn = Vst::SpeakerArr::kStereo, stereoOut = Vst::SpeakerArr::kStereo;
        impl->processor->setBusArrangements (&stereoIn, 1, &stereoOut, 1);
        return accepted;
    }

    bool Vst3Instance::canProcessSampleSize (int symbolicSampleSize) const
    {
        // The argument is the SDK's SymbolicSampleSizes value: 0 asks about 32-bit samples, 1
        // about 64-bit ones.
        return impl->processor->canProcessSampleSize (symbolicSampleSize) == kResultTrue;
    }

    //==============================================================================
    Expected<juce::MemoryBlock> Vst3Instance::getState() const
    {
        auto stream = owned (new MemoryStream());

        if (impl->component->getState (stream) != kResultOk)
            return Error::plugin ("the plug-in's component gave no state");

        // toMemoryBlock takes the stream's position as the size, so the stream must not be rewound
        // before this.
        return toMemoryBlock (*stream);
    }

    Status Vst3Instance::setState (const juce::MemoryBlock& state)
    {
        auto stream = toMemoryStream (state);

        // After a refusal the controller is left as it was; syncController can then bring it in
        // line with what the component holds.
        if (impl->component->setState (stream) != kResultOk)
            return Error::plugin ("the plug-in's component refused the state");

        // The component's reading moved the position, so the controller needs the stream back at
        // the start to see the same bytes.
        stream->seek (0, IBStream::kIBSeekSet, nullptr);
        impl->controller->setComponentState (stream);
        return Status::ok();
    }

    Status Vst3Instance::syncController()
    {
        auto state = getState();

        if (state.failed())
            return state.getError();

        // The temporary stream lives until the call returns; a controller that wants it for longer
        // must take its own reference.
        impl->controller->setComponentState (toMemoryStream (*state));
        return Status::ok();
    }

    //==============================================================================
    juce::uint64 monoArrangement()
    {
        return Vst::SpeakerArr::kMono;
    }

    juce::uint64 stereoArrangement()
    {
        // Arrangements are bit masks with one bit per speaker: left (1) and right (2) together
        // make 3.
        return Vst::SpeakerArr::kStereo;
    }
} // namespace vyx::host
