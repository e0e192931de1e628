/*
 * Opens a VST3 bundle, runs the module's entry function and reads what its class factory offers.
 * open finds the library, loads it, enters it and fetches the factory, in that order, and ~Impl
 * takes these steps back. The helpers at the top and the entry call in open hold the platform
 * differences. Later calls go through the one factory pointer, which is valid only while the
 * library is loaded. Instances created here run code from that library too, so they must be
 * destroyed before the module.
 */
#include "Vst3Module.h"
#include "Vst3Interfaces.h"

#if JUCE_WINDOWS
    #include <windows.h>
#else
    #include <dlfcn.h>
    #include <sys/utsname.h>
#endif

namespace vyx::host
{
    using namespace Steinberg;

    namespace
    {
#if JUCE_WINDOWS
        // A Windows bundle holds NAME.vst3, a DLL whose entry and exit are InitDll and ExitDll.
        const juce::String libraryExtension = ".vst3", entryName = "InitDll", exitName = "ExitDll";

        juce::String machineFolder()
        {
            return "x86_64-win";
        }

        void* loadLibrary (const juce::File& file, juce::String& error)
        {
            auto* library = LoadLibraryW (file.getFullPathName().toWideCharPointer());

            // GetLastError is read straight away, before another system call can replace the code.
            if (library == nullptr)
                error = "LoadLibrary failed with error " + juce::String ((int) GetLastError());

            return reinterpret_cast<void*> (library);
        }

        void* findSymbol (void* library, const char* name)
        {
            return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (library), name));
        }

        void unloadLibrary (void* library)
        {
            FreeLibrary (static_cast<HMODULE> (library));
        }
#else
        const juce::String libraryExtension = ".so", entryName = "ModuleEntry", exitName = "ModuleExit";

        /** The bundle's folder for this machine's libraries, e.g. "x86_64-linux". */
        juce::String machineFolder()
        {
            // The machine name comes from the running system, so an aarch64 kernel leads to
            // "aarch64-linux".
            utsname name {};
            uname (&name);
            return juce::String (name.machine) + "-linux";
        }

        void* loadLibrary (const juce::File& file, juce::String& error)
        {
            // RTLD_NOW resolves the functions at load time, so a missing one fails here with a
            // message and not in the middle of a later call. RTLD_LOCAL keeps the plug-in's
            // symbols from serving libraries loaded later, which matters as host and plug-in may
            // each carry a copy of JUCE.
            auto* library = dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

            if (library == nullptr)
                error = dlerror();

            return library;
        }

        void* findSymbol (void* library, const char* name)
        {
            return dlsym (library, name);
        }

        void unloadLibrary (void* library)
        {
            dlclose (library);
        }
#endif

        // Expects c to be filled from the narrow descriptions already. Without PClassInfo2 its
        // vendor, version and the like are empty, and the result is true only if the wide fields
        // are empty as well. The cardinality is not compared.
        bool unicodeInfoMatches (const PClassInfoW& info, const ClassInfo& c)
        {
            const bool same[] = { fromVstString (info.name) == c.name,
                                  fromVstString (info.vendor) == c.vendor,
                                  fromVstString (info.version) == c.version,
                                  fromVstString (info.sdkVersion) == c.sdkVersion,
                                  fromAscii (info.category, sizeof (info.category)) == c.category,
                                  fromAscii (info.subCategories, sizeof (info.subCategories)) == c.subCategories,
                                  info.classFlags == c.classFlags,
                                  classIdToHex (info.cid) == c.classId };

            return std::all_of (std::begin (same), std::end (same), [] (bool b)
                                { return b; });
        }
    } // namespace

    //==============================================================================
    struct Vst3Module::Impl
    {
        void* library = nullptr;
        bool entered = false; // ModuleEntry did not refuse, so ModuleExit is owed
        IPtr<IPluginFactory> factory;
        // The SDK's host context is not reference counted (addRef and release do nothing): it is
        // owned here, and outlives the module, which may hold on to it until it is unloaded.
        std::unique_ptr<Vst::HostApplication> hostContext;

        ~Impl()
        {
            // The factory's code lives in the library, so its last reference held here must go
            // before the exit function and the unloading.
            factory = nullptr;

            if (library != nullptr)
            {
                using ExitFunction = bool (*)();

                // The exit function is optional, and it is skipped when the entry function
                // refused.
                if (auto exitModule = (ExitFunction) findSymbol (library, exitName.toRawUTF8()); exitModule != nullptr && entered)
                    exitModule();

                unloadLibrary (library);
            }
        }
    };

    Vst3Module::Vst3Module (std::unique_ptr<Impl> i)
        : impl (std::move (i))
    {
    }

    Vst3Module::~Vst3Module() = default;

    Expected<juce::File> Vst3Module::findLibrary (const juce::File& bundle)
    {
        // A missing path gets its own message, so that a mistyped name is not reported as a
        // malformed bundle.
        if (! bundle.exists())
            return Error::plugin ("no such file or directory: " + bundle.getFullPathName());

        // The library carries the bundle's own name: on x86_64 Linux, Foo.vst3 leads to
        // Foo.vst3/Contents/x86_64-linux/Foo.so. A renamed bundle folder is therefore not found to
        // hold its library.
        const auto library = bundle.getChildFile ("Contents")
                                 .getChildFile (machineFolder())
                                 .getChildFile (bundle.getFileNameWithoutExtension() + libraryExtension);

        if (! bundle.isDirectory() || ! bundle.hasFileExtension ("vst3") || ! library.existsAsFile())
            return Error::plugin ("not a VST3 bundle (expected a .vst3 folder holding Contents/" + machineFolder() + "/NAME" + libraryExtension + "): " + bundle.getFullPathName());

        return library;
    }

    Expected<std::unique_ptr<Vst3Module>> Vst3Module::open (const juce::File& bundle)
    {
        const auto libraryFile = findLibrary (bundle);

        if (libraryFile.failed())
            return libraryFile.getError();

        // Created before loading, so that from here on an early return leaves the unloading to
        // ~Impl.
        auto impl = std::make_unique<Impl>();
        juce::String loadError;
        impl->library = loadLibrary (*libraryFile, loadError);

        if (impl->library == nullptr)
            return Error::plugin ("the plug-in failed to load: " + loadError);

#if JUCE_WINDOWS
        using EntryFunction = bool (*)();
        const auto enter = [] (EntryFunction entry, void*)
        { return entry(); };
#else
        using EntryFunction = bool (*) (void*);
        // ModuleEntry receives the handle from dlopen, while InitDll takes no argument. The lambda
        // gives both the same call form.
        const auto enter = [] (EntryFunction entry, void* library)
        { return entry (library); };
#endif
        using FactoryFunction = IPluginFactory*(PLUGIN_API*) ();

        // A library without an entry function is accepted; only one that returns false stops the
        // opening.
        if (auto entry = (EntryFunction) findSymbol (impl->library, entryName.toRawUTF8()); entry != nullptr && ! enter (entry, impl->library))
            return Error::plugin ("the plug-in failed to load: its " + entryName + " returned false");

        // Set after the refusal check, so the errors below still run the exit function through
        // ~Impl, but a refused entry does not.
        impl->entered = true;

        auto getFactory = (FactoryFunction) findSymbol (impl->library, "GetPluginFactory");

        if (getFactory == nullptr)
            return Error::plugin ("the plug-in failed to load: the library exports no GetPluginFactory");

        // GetPluginFactory returns a reference that belongs to the caller; owned takes it over
        // without counting another.
        impl->factory = owned (getFactory());

        if (impl->factory == nullptr)
            return Error::plugin ("the plug-in failed to load: GetPluginFactory returned no factory");

        impl->hostContext = std::make_unique<Vst::HostApplication>();

        // Only factories with IPluginFactory3 can take the context. It is set before any class is
        // created, and components get it again through initialize.
        if (FUnknownPtr<IPluginFactory3> factory3 { impl->factory })
            factory3->setHostContext (impl->hostContext.get());

        return std::unique_ptr<Vst3Module> (new Vst3Module (std::move (impl)));
    }

    IPluginFactory* Vst3Module::getFactory() const noexcept
    {
        return impl->factory;
    }

    //==============================================================================
    FactoryInfo Vst3Module::getFactoryInfo() const
    {
        // Zeroed first, so fields the factory leaves unwritten come out as empty strings.
        PFactoryInfo info {};
        impl->factory->getFactoryInfo (&info);

        return { fromAscii (info.vendor, sizeof (info.vendor)),
                 fromAscii (info.url, sizeof (info.url)),
                 fromAscii (info.email, sizeof (info.email)),
                 (int) info.flags };
    }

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
            // The factory's own index, not the position in the result: if entry 1 of three cannot
            // be read, the list holds indices 0 and 2.
            c.index = (int) i;
            c.category = fromAscii (info.category, sizeof (info.category));
            c.name = fromAscii (info.name, sizeof (info.name));
            c.cardinality = (int) info.cardinality;
            c.classId = classIdToHex (info.cid);

            PClassInfo2 info2 {};

            // Older factories lack this interface; the fields below then keep their empty defaults
            // and the class is still listed.
            if (factory2 != nullptr && factory2->getClassInfo2 (i, &info2) == kResultOk)
            {
                c.classFlags = info2.classFlags;
                c.subCategories = fromAscii (info2.subCategories, sizeof (info2.subCategories));
                c.vendor = fromAscii (info2.vendor, sizeof (info2.vendor));
                c.version = fromAscii (info2.version, sizeof (info2.version));
                c.sdkVersion = fromAscii (info2.sdkVersion, sizeof (info2.sdkVersion));
            }

            PClassInfoW infoW {};

            // Must come after the PClassInfo2 step, as it compares against the strings filled in
            // there. Without IPluginFactory3 the flag stays false.
            if (factory3 != nullptr && factory3->getClassInfoUnicode (i, &infoW) == kResultOk)
                c.unicodeInfoMatches = unicodeInfoMatches (infoW, c);

            classes.push_back (c);
        }

        return classes;
    }

    Expected<std::unique_ptr<Vst3Instance>> Vst3Module::createInstance() const
    {
        // The instance receives a plain pointer to the host context and keeps nothing that holds
        // the module open.
        return Vst3Instance::create (*impl->factory, impl->hostContext.get());
    }

    Expected<juce::String> Vst3Module::getCompatibilityJson() const
    {
        const auto info = findClass (*impl->factory, kPluginCompatibilityClass);

        if (! info)
            return Error::plugin ("the plug-in has no compatibility class");

        void* object = nullptr;

        if (impl->factory->createInstance (info->cid, IPluginCompatibility::iid, &object) != kResultOk || object == nullptr)
            return Error::plugin ("the compatibility class could not be created");

        // This object is used without initialize or terminate; releasing it at the end of the
        // scope is enough.
        auto compatibility = owned (static_cast<IPluginCompatibility*> (object));
        auto stream = owned (new MemoryStream());

        if (compatibility->getCompatibilityJSON (stream) != kResultOk)
            return Error::plugin ("getCompatibilityJSON failed");

        // The length comes from the stream, so the JSON needs no terminating zero; the bytes are
        // read as UTF-8.
        return toMemoryBlock (*stream).toString();
    }
} // namespace vyx::host
