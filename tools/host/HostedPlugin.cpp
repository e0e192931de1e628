/*
 * Loads a VST3 plug-in through JUCE's hosting, configures it and streams audio through it. load
 * fixes the sample rate and block size; channels, parameters and saved state are then set on the
 * instance. render prepares it, pulls blocks from an AudioInput, processes each in place and
 * passes it on both before and after, releasing the plug-in however it returns. The overload for
 * audio in memory wraps its buffers around that same loop.
 */
#include "HostedPlugin.h"
#include "Vst3Interfaces.h"

namespace vyx::host
{
    HostedPlugin::~HostedPlugin()
    {
        // The instance is still alive here, as members are destroyed after this body.
        release();
    }

    Expected<std::unique_ptr<HostedPlugin>> HostedPlugin::load (const juce::File& bundle, double rate, int block)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle.getFullPathName());

        if (types.isEmpty())
            return Error::plugin ("the plug-in failed to load: JUCE's VST3 hosting found no plug-in in " + bundle.getFullPathName());

        // The constructor is private, which rules out make_unique.
        std::unique_ptr<HostedPlugin> plugin (new HostedPlugin());
        plugin->sampleRate = rate;
        plugin->blockSize = block;

        juce::String message;
        // Where a bundle holds several plug-ins, the first one found is used.
        plugin->instance = format.createInstanceFromDescription (*types.getFirst(), rate, block, message);

        if (plugin->instance == nullptr)
            return Error::plugin ("the plug-in failed to load: " + (message.isNotEmpty() ? message : juce::String ("no instance was created")));

        return plugin;
    }

    Status HostedPlugin::setChannelCount (int numChannels)
    {
        // The same set goes to both sides, so 2 asks for stereo in and stereo out. A count of 0
        // gives a disabled set, which is refused below before the plug-in is asked.
        const auto set = juce::AudioChannelSet::canonicalChannelSet (numChannels);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);

        if (set.isDisabled() || ! instance->setBusesLayout (layout))
            return Error::io ("the plug-in does not accept " + juce::String (numChannels) + " channel(s) in and out");

        return Status::ok();
    }

    juce::AudioProcessorParameter* HostedPlugin::findParameter (juce::uint32 id) const
    {
        // JUCE gives a VST3 parameter's ID as decimal text, so the number 1234 is compared as
        // "1234". Parameters without such an ID are passed over.
        for (auto* p : instance->getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (hosted->getParameterID() == juce::String (id))
                    return p;

        return nullptr;
    }

    // For a program, the value is set twice: 0.2 is reached by way of 1.0, and 0.75 by way of 0.0.
    // The detour lies at the far end of the range, so it cannot equal the target.
    Status HostedPlugin::apply (const Setting& setting)
    {
        auto* parameter = findParameter (setting.id);

        if (parameter == nullptr)
            return Error::plugin ("JUCE's hosting lists no parameter with ID " + juce::String (setting.id));

        // A plug-in applies a program only when it differs from the current one, and a fresh
        // instance's current program is the first. Stepping to another program first makes the
        // one asked for apply in full.
        if (setting.isProgramChange)
            parameter->setValueNotifyingHost (setting.normalised < 0.5 ? 1.0f : 0.0f);

        // On the message thread, JUCE hands the value to the edit controller at once (as
        // IEditController::setParamNormalized) and queues it for the processor's next block.
        parameter->setValueNotifyingHost ((float) setting.normalised);
        return Status::ok();
    }

    juce::String HostedPlugin::getParameterText (juce::uint32 id) const
    {
        if (auto* parameter = findParameter (id))
            return parameter->getCurrentValueAsText();

        return {};
    }

    void HostedPlugin::prepare()
    {
        // Comes before prepareToPlay, because VST3 hands over the offline mode with the rest of
        // the processing setup.
        instance->setNonRealtime (true);
        instance->prepareToPlay (sampleRate, blockSize);
        prepared = true;
    }

    void HostedPlugin::release()
    {
        // The flag makes repeated calls harmless: after render has released the plug-in, the
        // destructor's call does nothing.
        if (prepared && instance != nullptr)
            instance->releaseResources();

        prepared = false;
    }

    void HostedPlugin::process (juce::AudioBuffer<float>& buffer, bool hostBypass)
    {
        // The processing calls require a MIDI buffer; this one starts empty, and whatever the
        // plug-in writes to it is dropped.
        juce::MidiBuffer midi;

        if (hostBypass)
            instance->processBlockBypassed (buffer, midi);
        else
            instance->processBlock (buffer, midi);
    }

    Expected<juce::MemoryBlock> HostedPlugin::getComponentState() const
    {
        // JUCE's own getStateInformation wraps the state in its preset format; a DAW stores what
        // IComponent::getState writes, so that is read here.
        struct ComponentFinder final : public juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override
            {
                component = client.getIComponentPtr();
            }

            // Borrowed from the instance, so it is not released here. It stays null if the visit
            // below finds no VST3 client.
            Steinberg::Vst::IComponent* component = nullptr;
        } finder;

        // Calls the visitor before it returns, so the pointer can be checked straight away.
        instance->getExtensions (finder);

        if (finder.component == nullptr)
            return Error::plugin ("JUCE's hosting shows no VST3 component");

        auto stream = Steinberg::owned (new Steinberg::MemoryStream());

        if (finder.component->getState (stream) != Steinberg::kResultOk)
            return Error::plugin ("the plug-in's component gave no state");

        return toMemoryBlock (*stream);
    }

    Status HostedPlugin::setComponentState (const juce::MemoryBlock& state)
    {
        // Refused before anything is wrapped, so the plug-in keeps the state it has.
        if (state.isEmpty())
            return Error::io ("the saved state is empty");

        // JUCE's hosting restores the component, then the edit controller, from its preset
        // format: the component's bytes go in that format's "IComponent" element.
        juce::XmlElement preset ("VST3PluginState");
        // This is JUCE's own base64 form, which begins with the byte count and a dot, so it has to
        // be read back by JUCE's decoder and not a standard one.
        preset.createNewChildElement ("IComponent")->addTextElement (state.toBase64Encoding());

        juce::MemoryBlock wrapped;
        juce::AudioProcessor::copyXmlToBinary (preset, wrapped);
        // This call returns nothing, so the success below means that the state was handed over,
        // not that the plug-in accepted it.
        instance->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
        return Status::ok();
    }

    Status render (HostedPlugin& plugin, AudioInput& input, bool hostBypass, const RenderOutput& to)
    {
        const auto numChannels = input.getNumChannels();
        // Allocated once and reused for each block, which keeps memory constant however long the
        // input is.
        juce::AudioBuffer<float> block (numChannels, plugin.getBlockSize());
        juce::int64 done = 0;

        plugin.prepare();
        // Covers the early returns in the loop as well as the normal end.
        const juce::ScopeGuard released { [&]
                                          { plugin.release(); } };

        for (;;)
        {
            const auto read = input.readNext (block, plugin.getBlockSize());

            if (read.failed())
                return read.getError();

            if (*read == 0)
                return Status::ok();

            // Refers to the same memory as block, cut to the frames just read. With a block size
            // of 512, an input of 1200 frames can arrive as 512, 512 and 176, and the old frames
            // behind those 176 are not processed again.
            juce::AudioBuffer<float> part (block.getArrayOfWritePointers(), numChannels, 0, *read);

            // Has to come before process, which overwrites these samples with the plug-in's
            // output.
            if (to.input != nullptr)
                if (auto taken = to.input (part, *read); taken.failed())
                    return taken;

            plugin.process (part, hostBypass);

            if (to.output != nullptr)
                if (auto taken = to.output (part, *read); taken.failed())
                    return taken;

            done += *read;

            // The length can be an estimate that falls short, so the total is raised to match:
            // with 1024 frames done and a length of 1000, it reports 1024 of 1024.
            if (to.progress != nullptr)
                to.progress (done, juce::jmax (done, input.getLength()));
        }
    }

    Audio render (HostedPlugin& plugin, const Audio& input, bool hostBypass, const RenderProgress& progress)
    {
        Audio output;
        output.sampleRate = input.sampleRate;
        // Sized in full up front, so that collect only copies and never reallocates.
        output.buffer.setSize (input.buffer.getNumChannels(), input.buffer.getNumSamples());

        int written = 0;
        const auto collect = [&] (const juce::AudioBuffer<float>& block, int numSamples)
        {
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                output.buffer.copyFrom (ch, written, block, ch, 0, numSamples);

            // Marks where the next block goes: after blocks of 512 and 512, the third starts at
            // frame 1024.
            written += numSamples;
            return Status::ok();
        };

        // makeInput takes its audio by value, so processing in place leaves the caller's input as
        // it was.
        const auto source = makeInput (input);
        // The empty first member means that nobody takes the unprocessed blocks.
        const auto rendered = render (plugin, *source, hostBypass, { {}, collect, progress });
        jassertquiet (rendered.wasOk()); // audio in memory has no read errors
        return output;
    }
} // namespace vyx::host
