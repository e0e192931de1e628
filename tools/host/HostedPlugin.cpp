#include "HostedPlugin.h"
#include "Vst3Interfaces.h"

namespace vyx::host
{
    HostedPlugin::~HostedPlugin()
    {
        release();
    }

    std::unique_ptr<HostedPlugin> HostedPlugin::load (const juce::File& bundle, double rate, int block, juce::String& error)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle.getFullPathName());

        if (types.isEmpty())
        {
            error = "the plug-in failed to load: JUCE's VST3 hosting found no plug-in in " + bundle.getFullPathName();
            return nullptr;
        }

        std::unique_ptr<HostedPlugin> plugin (new HostedPlugin());
        plugin->sampleRate = rate;
        plugin->blockSize = block;

        juce::String message;
        plugin->instance = format.createInstanceFromDescription (*types.getFirst(), rate, block, message);

        if (plugin->instance == nullptr)
        {
            error = "the plug-in failed to load: " + (message.isNotEmpty() ? message : juce::String ("no instance was created"));
            return nullptr;
        }

        return plugin;
    }

    bool HostedPlugin::setChannelCount (int numChannels, juce::String& error)
    {
        const auto set = juce::AudioChannelSet::canonicalChannelSet (numChannels);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);

        if (set.isDisabled() || ! instance->setBusesLayout (layout))
        {
            error = "the plug-in does not accept " + juce::String (numChannels) + " channel(s) in and out";
            return false;
        }

        return true;
    }

    juce::AudioProcessorParameter* HostedPlugin::findParameter (juce::uint32 id) const
    {
        for (auto* p : instance->getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (hosted->getParameterID() == juce::String (id))
                    return p;

        return nullptr;
    }

    bool HostedPlugin::apply (const Setting& setting)
    {
        // Called on the message thread, JUCE hands the value to the edit controller at once (as
        // IEditController::setParamNormalized) and queues it for the processor's next block.
        if (auto* parameter = findParameter (setting.id))
        {
            parameter->setValueNotifyingHost ((float) setting.normalised);
            return true;
        }

        return false;
    }

    void HostedPlugin::prepare()
    {
        instance->setNonRealtime (true);
        instance->prepareToPlay (sampleRate, blockSize);
        prepared = true;
    }

    void HostedPlugin::release()
    {
        if (prepared && instance != nullptr)
            instance->releaseResources();

        prepared = false;
    }

    void HostedPlugin::process (juce::AudioBuffer<float>& buffer, bool hostBypass)
    {
        juce::MidiBuffer midi;

        if (hostBypass)
            instance->processBlockBypassed (buffer, midi);
        else
            instance->processBlock (buffer, midi);
    }

    juce::MemoryBlock HostedPlugin::getComponentState() const
    {
        // JUCE's own getStateInformation wraps the state in its preset format; a DAW stores what
        // IComponent::getState writes, so that is read here.
        struct ComponentFinder final : public juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override
            {
                component = client.getIComponentPtr();
            }

            Steinberg::Vst::IComponent* component = nullptr;
        } finder;

        instance->getExtensions (finder);

        if (finder.component == nullptr)
            return {};

        auto stream = Steinberg::owned (new Steinberg::MemoryStream());

        if (finder.component->getState (stream) != Steinberg::kResultOk)
            return {};

        Steinberg::int64 size = 0;
        stream->tell (&size);
        return { stream->getData(), (size_t) size };
    }

    Audio render (HostedPlugin& plugin, const Audio& input, bool hostBypass)
    {
        Audio output;
        output.sampleRate = input.sampleRate;
        output.buffer.makeCopyOf (input.buffer);

        plugin.prepare();

        const auto total = output.buffer.getNumSamples();

        for (int start = 0; start < total; start += plugin.getBlockSize())
        {
            const auto length = juce::jmin (plugin.getBlockSize(), total - start);
            juce::AudioBuffer<float> block (output.buffer.getArrayOfWritePointers(), output.buffer.getNumChannels(), start, length);
            plugin.process (block, hostBypass);
        }

        plugin.release();
        return output;
    }
} // namespace vyx::host
