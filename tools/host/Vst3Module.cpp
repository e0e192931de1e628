/*
 * Loads a VST3 bundle on Linux, reads what its factory says about itself and its classes, and
 * builds a working component and controller pair whose parameters, units, programs, buses and
 * state can be queried. Vst3Module::open finds the library, runs its entry function and takes its
 * factory; createInstance then uses that factory and the module's host context to set up an
 * instance. Loading and creation report failure as an empty result with the reason in the error
 * string. Each Impl destructor undoes the set-up in a fixed order. An instance holds nothing that
 * keeps the library loaded, so it must be destroyed before its module.
 */
#include "Vst3Module.h"
#include "Vst3Interfaces.h"

#include <dlfcn.h>
#include <sys/utsname.h>

namespace vyx::host
{
    using namespace Steinberg;

    namespace
    {
        //==============================================================================
        /** Accepts the controller's edits; this host has no automation to record them in. */
        class ComponentHandler final : public Vst::IComponentHandler
        {
        public:
            tresult PLUGIN_API beginEdit (Vst::ParamID) override
            {
                return kResultOk;
            }

            tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override
            {
                return kResultOk;
            }

            tresult PLUGIN_API endEdit (Vst::ParamID) override
            {
                return kResultOk;
            }

            // Nothing needs refreshing here, because the getters of Vst3Instance ask the plug-in
            // anew on each call instead of keeping a copy.
            tresult PLUGIN_API restartComponent (int32) override
            {
                return kResultOk;
            }

            // Answers for the two interfaces this object implements. The caller receives its own
            // reference and must release it; for any other interface the pointer is nulled, so no
            // stale value is left behind.
            tresult PLUGIN_API queryInterface (const TUID queryIid, void** obj) override
            {
                if (FUnknownPrivate::iidEqual (queryIid, Vst::IComponentHandler::iid) || FUnknownPrivate::iidEqual (queryIid, FUnknown::iid))
                {
                    addRef();
                    *obj = this;
                    return kResultOk;
                }

                *obj = nullptr;
                return kNoInterface;
            }

            uint32 PLUGIN_API addRef() override
            {
                return ++refCount;
            }

            uint32 PLUGIN_API release() override
            {
                // The new count is kept in a local because the object, and refCount with it, may
                // be gone by the time the value is returned.
                const auto count = --refCount;

                if (count == 0)
                    delete this;

                return count;
            }

        private:
            // Starts at 1 for the creator's own reference. owned() adopts that one without adding
            // another, so a fresh handler held by one IPtr dies when that pointer lets go.
            std::atomic<uint32> refCount { 1 };
        };

        // Reads a fixed-size char field of the SDK's structs. strnlen stops at the field's end, so
        // a field filled to its last byte without a terminator is still read within its bounds.
        juce::String fromAscii (const char* text, size_t maxLength)
        {
            return juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + strnlen (text, maxLength)));
        }

        // Gives the 16 bytes of a class ID in memory order as 32 upper-case hex digits; the group
        // size of 0 leaves out the spaces between them.
        juce::String classIdToHex (const TUID cid)
        {
            return juce::String::toHexString (cid, sizeof (TUID), 0).toUpperCase();
        }

        // Names the bundle's subfolder for the machine the host runs on: where uname reports
        // x86_64, the result is x86_64-linux.
        juce::String machineFolder()
        {
            utsname name {};
            uname (&name);
            return juce::String (name.machine) + "-linux";
        }

        /** Reads everything written to a MemoryStream. */
        juce::MemoryBlock toMemoryBlock (MemoryStream& stream)
        {
            // The size is the stream's cursor, not its capacity, so this must be called straight
            // after writing. After a seek back to 0 it would give an empty block.
            int64 size = 0;
            stream.tell (&size);
            return { stream.getData(), (size_t) size };
        }
    } // namespace

    //==============================================================================
    struct Vst3Module::Impl
    {
        void* library = nullptr;
        bool entered = false; // ModuleEntry did not refuse, so ModuleExit is owed
        IPtr<IPluginFactory> factory;
        // Host code, not the plug-in's, so it can be released as an ordinary member after the
        // destructor body has closed the library. It therefore outlives the factory that was given
        // it.
        IPtr<Vst::HostApplication> hostContext;

        ~Impl()
        {
            // Releasing the factory calls code inside the library, so it has to happen before
            // ModuleExit and dlclose.
            factory = nullptr;

            if (library != nullptr)
            {
                using ExitFunction = bool (*)();

                // ModuleExit pairs with a ModuleEntry that did not refuse. When open gives up
                // because the entry function returned false, entered is still false and the
                // library is closed without this call.
                if (auto exitModule = (ExitFunction) dlsym (library, "ModuleExit"); exitModule != nullptr && entered)
                    exitModule();

                dlclose (library);
            }
        }

        /** The index and info of the first class of a category. */
        std::optional<PClassInfo> findClass (const char* category) const
        {
            // Classes are tried in factory order and the first match wins: with an audio effect at
            // 0, a controller at 1 and another audio effect at 2, a search for audio effects
            // returns class 0. Entries whose info cannot be read are passed over.
            for (int32 i = 0; i < factory->countClasses(); ++i)
            {
                PClassInfo info {};

                if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, category) == 0)
                    return info;
            }

            return {};
        }
    };

    Vst3Module::Vst3Module (std::unique_ptr<Impl> i)
        : impl (std::move (i))
    {
    }

    Vst3Module::~Vst3Module() = default;

    // For Foo.vst3 on x86_64 this looks for Foo.vst3/Contents/x86_64-linux/Foo.so, so a renamed
    // bundle no longer matches its library. Failure returns a default File, which open tests for;
    // error is written only then.
    juce::File Vst3Module::findLibrary (const juce::File& bundle, juce::String& error)
    {
        if (! bundle.exists())
        {
            error = "no such file or directory: " + bundle.getFullPathName();
            return {};
        }

        const auto library = bundle.getChildFile ("Contents")
                                 .getChildFile (machineFolder())
                                 .getChildFile (bundle.getFileNameWithoutExtension() + ".so");

        // A path that exists but lacks the right shape gets its own message, which names the
        // expected folder for this machine.
        if (! bundle.isDirectory() || ! bundle.hasFileExtension ("vst3") || ! library.existsAsFile())
        {
            error = "not a VST3 bundle (expected a .vst3 folder holding Contents/" + machineFolder() + "/NAME.so): " + bundle.getFullPathName();
            return {};
        }

        return library;
    }

    std::unique_ptr<Vst3Module> Vst3Module::open (const juce::File& bundle, juce::String& error)
    {
        const auto libraryFile = findLibrary (bundle, error);

        if (libraryFile == juce::File())
            return nullptr;

        // From here on each early return destroys this Impl, whose destructor undoes as much of
        // the loading as was reached.
        auto impl = std::make_unique<Impl>();
        // RTLD_NOW resolves all symbols at once, so a missing one fails here with a message from
        // dlerror rather than at a later call. RTLD_LOCAL keeps the plug-in's symbols from being
        // used to resolve libraries loaded after it.
        impl->library = dlopen (libraryFile.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

        if (impl->library == nullptr)
        {
            error = "the plug-in failed to load: " + juce::String (dlerror());
            return nullptr;
        }

        using EntryFunction = bool (*) (void*);
        using FactoryFunction = IPluginFactory*(PLUGIN_API*) ();

        // The entry function must run before the factory is asked for, and it receives the dlopen
        // handle. A library that exports none is accepted and counts as entered.
        if (auto entry = (EntryFunction) dlsym (impl->library, "ModuleEntry"); entry != nullptr && ! entry (impl->library))
        {
            error = "the plug-in failed to load: its ModuleEntry returned false";
            return nullptr;
        }

        impl->entered = true;

        auto getFactory = (FactoryFunction) dlsym (impl->library, "GetPluginFactory");

        if (getFactory == nullptr)
        {
            error = "the plug-in failed to load: the library exports no GetPluginFactory";
            return nullptr;
        }

        // GetPluginFactory hands over a reference, which owned() adopts without adding one.
        impl->factory = owned (getFactory());

        if (impl->factory == nullptr)
        {
            error = "the plug-in failed to load: GetPluginFactory returned no factory";
            return nullptr;
        }

        impl->hostContext = owned (new Vst::HostApplication());

        // The context is passed on only if the factory supports IPluginFactory3; with an older
        // factory the plug-in first meets it in initialize, in createInstance.
        if (FUnknownPtr<IPluginFactory3> factory3 { impl->factory })
            factory3->setHostContext (impl->hostContext);

        return std::unique_ptr<Vst3Module> (new Vst3Module (std::move (impl)));
    }

    // The pointer is borrowed: no reference is added for the caller, and it must not be used once
    // the module is destroyed.
    IPluginFactory* Vst3Module::getFactory() const noexcept
    {
        return impl->factory;
    }

    FactoryInfo Vst3Module::getFactoryInfo() const
    {
        // Zeroed first, so that fields the factory leaves untouched come out as empty strings and
        // 0.
        PFactoryInfo info {};
        impl->factory->getFactoryInfo (&info);

        return { fromAscii (info.vendor, sizeof (info.vendor)),
                 fromAscii (info.url, sizeof (info.url)),
                 fromAscii (info.email, sizeof (info.email)),
                 (int) info.flags };
    }

    // Merges up to three descriptions of each class. The basic info is required, and a class
    // without it is skipped, so use ClassInfo::index rather than the position in the vector to
    // address the factory.
    std::vector<ClassInfo> Vst3Module::getClasses() const
    {
        std::vector<ClassInfo> classes;
        FUnknownPtr<IPluginFactory2> factory2 (impl->factory);
        FUnknownPtr<IPluginFactory3> factory3 (impl->factory);

        for (int32 i = 0; i < impl->factory->countClasses(); ++i)
        {
            PClassInfo info {};

            if (impl->factory->getClassInfo (i, &info) != kResultOk)
                continue;

            ClassInfo c;
            c.index = (int) i;
            c.category = fromAscii (info.category, sizeof (info.category));
            c.name = fromAscii (info.name, sizeof (info.name));
            c.cardinality = (int) info.cardinality;
            c.classId = classIdToHex (info.cid);

            PClassInfo2 info2 {};

            // Flags, subcategories, vendor and version details exist only in the second info;
            // without it they keep ClassInfo's initial values.
            if (factory2 != nullptr && factory2->getClassInfo2 (i, &info2) == kResultOk)
            {
                c.classFlags = info2.classFlags;
                c.subCategories = fromAscii (info2.subCategories, sizeof (info2.subCategories));
                c.vendor = fromAscii (info2.vendor, sizeof (info2.vendor));
                c.version = fromAscii (info2.version, sizeof (info2.version));
                c.sdkVersion = fromAscii (info2.sdkVersion, sizeof (info2.sdkVersion));
            }

            PClassInfoW infoW {};

            if (factory3 != nullptr && factory3->getClassInfoUnicode (i, &infoW) == kResultOk)
            {
                // Checks that the Unicode description agrees with the narrow one field by field,
                // class ID included. It compares with what was stored above, so it must come after
                // both earlier reads; one differing field makes it false.
                c.unicodeInfoMatches = fromVstString (infoW.name) == c.name && fromVstString (infoW.vendor) == c.vendor && fromVstString (infoW.version) == c.version && fromVstString (infoW.sdkVersion) == c.sdkVersion && fromAscii (infoW.category, sizeof (infoW.category)) == c.category && fromAscii (infoW.subCategories, sizeof (infoW.subCategories)) == c.subCategories && infoW.classFlags == c.classFlags && classIdToHex (infoW.cid) == c.classId;
            }

            classes.push_back (c);
        }

        return classes;
    }

    // Instantiates the factory's compatibility class just for this call and lets it write its JSON
    // into a memory stream. The object is released on return, and error is set on each path that
    // yields no text.
    std::optional<juce::String> Vst3Module::getCompatibilityJson (juce::String& error) const
    {
        const auto info = impl->findClass (kPluginCompatibilityClass);

        if (! info)
        {
            error = "the plug-in has no compatibility class";
            return {};
        }

        IPtr<IPluginCompatibility> compatibility;
        void* object = nullptr;

        if (impl->factory->createInstance (info->cid, IPluginCompatibility::iid, &object) != kResultOk || object == nullptr)
        {
            error = "the compatibility class could not be created";
            return {};
        }

        compatibility = owned (static_cast<IPluginCompatibility*> (object));

        auto stream = owned (new MemoryStream());

        if (compatibility->getCompatibilityJSON (stream) != kResultOk)
        {
            error = "getCompatibilityJSON failed";
            return {};
        }

        // Nothing has moved the cursor since the plug-in wrote, so it still marks the end of the
        // text.
        return toMemoryBlock (*stream).toString();
    }

    //==============================================================================
    struct Vst3Instance::Impl
    {
        IPtr<Vst::IComponent> component;
        IPtr<Vst::IEditController> controller;
        IPtr<Vst::IAudioProcessor> processor;
        IPtr<Vst::IComponentHandler> handler;
        IPtr<Vst::IConnectionPoint> componentConnection, controllerConnection;
        // True when the controller is an object of its own, which then needs its own initialize,
        // terminate and connection. When false, the controller is another interface of the
        // component.
        bool separateController = false;

        // Takes the pair apart step by step: disconnect, drop the extra interface pointers, detach
        // the handler, then terminate the controller and the component. It also runs for
        // half-built instances, hence the null checks.
        ~Impl()
        {
            if (componentConnection != nullptr && controllerConnection != nullptr)
            {
                componentConnection->disconnect (controllerConnection);
                controllerConnection->disconnect (componentConnection);
            }

            componentConnection = nullptr;
            controllerConnection = nullptr;
            processor = nullptr;

            if (controller != nullptr)
            {
                // The controller must let go of the handler while it still exists; the handler
                // member itself is released after this body.
                controller->setComponentHandler (nullptr);

                // A combined object is terminated once, through the component below; terminating
                // it here too would do it twice.
                if (separateController)
                    controller->terminate();
            }

            controller = nullptr;

            if (component != nullptr)
                component->terminate();

            component = nullptr;
        }
    };

    // Builds an instance in the order component, controller, handler, connection, state,
    // processor. A failure at any of the first two or the last returns null, and the Impl
    // destructor cleans up what already stands.
    std::unique_ptr<Vst3Instance> Vst3Module::createInstance (juce::String& error) const
    {
        const auto info = impl->findClass (kVstAudioEffectClass);

        if (! info)
        {
            error = "the plug-in failed to load: it offers no audio effect class";
            return nullptr;
        }

        auto instance = std::make_unique<Vst3Instance::Impl>();
        void* object = nullptr;

        if (impl->factory->createInstance (info->cid, Vst::IComponent::iid, &object) != kResultOk || object == nullptr)
        {
            error = "the plug-in failed to load: its audio component could not be created";
            return nullptr;
        }

        instance->component = owned (static_cast<Vst::IComponent*> (object));

        if (instance->component->initialize (impl->hostContext) != kResultOk)
        {
            // Dropped before returning so that the Impl destructor does not call terminate on a
            // component that never initialised.
            instance->component = nullptr;
            error = "the plug-in failed to load: its audio component failed to initialise";
            return nullptr;
        }

        // Asks whether the component is also the edit controller. If so it is already initialised,
        // and the controller pointer merely shares it.
        if (FUnknownPtr<Vst::IEditController> single (instance->component); single != nullptr)
        {
            instance->controller = single;
        }
        else
        {
            TUID controllerId {};

            // Otherwise the component names its controller's class and the factory creates it. The
            // order of the tests matters: object still holds the component's pointer until
            // createInstance has succeeded.
            if (instance->component->getControllerClassId (controllerId) == kResultOk && impl->factory->createInstance (controllerId, Vst::IEditController::iid, &object) == kResultOk && object != nullptr)
            {
                instance->controller = owned (static_cast<Vst::IEditController*> (object));
                instance->separateController = true;

                if (instance->controller->initialize (impl->hostContext) != kResultOk)
                {
                    // As with the component, a controller that failed to initialise is released
                    // without terminate; the null check below then turns this into an error.
                    instance->controller = nullptr;
                    instance->separateController = false;
                }
            }
        }

        if (instance->controller == nullptr)
        {
            error = "the plug-in failed to load: its edit controller could not be created";
            return nullptr;
        }

        instance->handler = owned (new ComponentHandler());
        instance->controller->setComponentHandler (instance->handler);

        // Only two separate objects need a link to exchange messages. It is made in both
        // directions, and only if both offer IConnectionPoint, the same condition the destructor
        // uses for disconnecting.
        if (instance->separateController)
        {
            instance->componentConnection = FUnknownPtr<Vst::IConnectionPoint> (instance->component);
            instance->controllerConnection = FUnknownPtr<Vst::IConnectionPoint> (instance->controller);

            if (instance->componentConnection != nullptr && instance->controllerConnection != nullptr)
            {
                instance->componentConnection->connect (instance->controllerConnection);
                instance->controllerConnection->connect (instance->componentConnection);
            }
        }

        // The controller starts from the component's state, as in a DAW.
        auto stream = owned (new MemoryStream());

        if (instance->component->getState (stream) == kResultOk)
        {
            // Writing left the cursor at the end, so without the rewind the controller would find
            // nothing to read.
            stream->seek (0, IBStream::kIBSeekSet, nullptr);
            instance->controller->setComponentState (stream);
        }

        instance->processor = FUnknownPtr<Vst::IAudioProcessor> (instance->component);

        if (instance->processor == nullptr)
        {
            error = "the plug-in failed to load: its component is no audio processor";
            return nullptr;
        }

        return std::unique_ptr<Vst3Instance> (new Vst3Instance (std::move (instance)));
    }

    //==============================================================================
    Vst3Instance::Vst3Instance (std::unique_ptr<Impl> i)
        : impl (std::move (i))
    {
    }

    Vst3Instance::~Vst3Instance() = default;

    // Borrowed like the controller below: valid as long as this instance, with no reference added.
    Vst::IComponent* Vst3Instance::getComponent() const noexcept
    {
        return impl->component;
    }

    Vst::IEditController* Vst3Instance::getController() const noexcept
    {
        return impl->controller;
    }

    // Reads the whole list from the controller on each call. Parameters whose info is refused are
    // left out, so a position in the result may differ from the controller's index; the id is the
    // dependable key.
    std::vector<ParameterInfo> Vst3Instance::getParameters() const
    {
        std::vector<ParameterInfo> parameters;

        for (int32 i = 0; i < impl->controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};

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

    // Searches a freshly built list, so each lookup costs a full pass over the parameters; fetch
    // the list once when looking up many.
    std::optional<ParameterInfo> Vst3Instance::findParameter (juce::uint32 id) const
    {
        for (const auto& p : getParameters())
            if (p.id == id)
                return p;

        return {};
    }

    // Lets the controller format a value without changing the parameter. A refusal gives an empty
    // string, which looks the same as a text that is really empty.
    juce::String Vst3Instance::getParameterText (juce::uint32 id, double normalised) const
    {
        Vst::String128 text {};

        if (impl->controller->getParamStringByValue (id, normalised, text) != kResultOk)
            return {};

        return fromVstString (text);
    }

    // The reverse of getParameterText: the controller parses the text, and a refusal gives no
    // value, so it cannot be mistaken for 0. The text is cut to 127 UTF-16 units plus the
    // terminator.
    std::optional<double> Vst3Instance::getNormalisedForText (juce::uint32 id, const juce::String& text) const
    {
        Vst::String128 vstText {};
        toVstString (text, vstText);
        Vst::ParamValue value = 0.0;

        if (impl->controller->getParamValueByString (id, vstText, value) != kResultOk)
            return {};

        return value;
    }

    double Vst3Instance::getNormalised (juce::uint32 id) const
    {
        return impl->controller->getParamNormalized (id);
    }

    // Changes the value held by the controller. No parameter change is queued for the audio
    // processor here.
    bool Vst3Instance::setNormalised (juce::uint32 id, double normalised)
    {
        return impl->controller->setParamNormalized (id, normalised) == kResultOk;
    }

    // Units are an optional interface of the controller; without it the list is empty, just as for
    // a plug-in that reports none.
    std::vector<UnitInfo> Vst3Instance::getUnits() const
    {
        std::vector<UnitInfo> units;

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
                    // A fresh zeroed buffer for each program, so a name the plug-in does not fill
                    // in is added as an empty string and the later names keep their program index.
                    Vst::String128 name {};
                    unitInfo->getProgramName (info.id, p, name);
                    list.programs.add (fromVstString (name));
                }

                lists.push_back (list);
            }
        }

        return lists;
    }

    // Lists audio inputs, audio outputs, event inputs and event outputs, in that order. An effect
    // with one audio bus each way and one event input gives three entries, the event input last.
    std::vector<BusInfo> Vst3Instance::getBuses() const
    {
        std::vector<BusInfo> buses;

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

    // Tries an arrangement of one input and one output bus by really setting it, then asks for
    // stereo both ways whatever the answer was. The call therefore changes the processor's state,
    // and an earlier arrangement is not brought back.
    bool Vst3Instance::acceptsArrangement (juce::uint64 input, juce::uint64 output)
    {
        Vst::SpeakerArrangement in = input, out = output;
        const auto accepted = impl->processor->setBusArrangements (&in, 1, &out, 1) == kResultTrue;

        Vst::SpeakerArrangement stereoIn = Vst::SpeakerArr::kStereo, stereoOut = Vst::SpeakerArr::kStereo;
        impl->processor->setBusArrangements (&stereoIn, 1, &stereoOut, 1);
        return accepted;
    }

    // Takes the SDK's symbolic constant for the sample format, not a number of bits.
    bool Vst3Instance::canProcessSampleSize (int symbolicSampleSize) const
    {
        return impl->processor->canProcessSampleSize (symbolicSampleSize) == kResultTrue;
    }

    // Returns the component's state alone; the controller's own state is not included. A failure
    // gives an empty block.
    juce::MemoryBlock Vst3Instance::getState() const
    {
        auto stream = owned (new MemoryStream());

        if (impl->component->getState (stream) != kResultOk)
            return {};

        return toMemoryBlock (*stream);
    }

    bool Vst3Instance::setState (const juce::MemoryBlock& state)
    {
        auto stream = owned (new MemoryStream());
        stream->write (const_cast<void*> (state.getData()), (int32) state.getSize(), nullptr);
        // The write moved the cursor to the end, so it goes back to the start for the component to
        // read.
        stream->seek (0, IBStream::kIBSeekSet, nullptr);

        if (impl->component->setState (stream) != kResultOk)
            return false;

        // The component has consumed the stream, so it is rewound once more for the controller.
        // This keeps the two in step, as at creation; the controller's result does not affect the
        // return value.
        stream->seek (0, IBStream::kIBSeekSet, nullptr);
        impl->controller->setComponentState (stream);
        return true;
    }

    //==============================================================================
    juce::uint64 monoArrangement()
    {
        return Vst::SpeakerArr::kMono;
    }

    juce::uint64 stereoArrangement()
    {
        return Vst::SpeakerArr::kStereo;
    }

} // namespace vyx::host
