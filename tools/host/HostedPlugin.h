#pragma once

#include "AudioFiles.h"
#include "Settings.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vyx::host
{
    /** A plug-in instance loaded through JUCE's VST3 hosting, which drives the processing the way a
        DAW does: buses, activation, parameter queues, host bypass. Must be used on the JUCE message
        thread.
    */
    class HostedPlugin final
    {
    public:
        ~HostedPlugin();

        /** Loads the bundle's audio effect. Returns nullptr and sets the error if it fails. */
        static std::unique_ptr<HostedPlugin> load (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error);

        /** Asks for N inputs and N outputs on the main buses (before prepare). */
        bool setChannelCount (int numChannels, juce::String& error);

        /** Sets a parameter by VST3 ID, as a host's automation would. */
        bool apply (const Setting&);

        void prepare();
        void release();

        /** Processes one block in place; with hostBypass, through the host-bypass path. */
        void process (juce::AudioBuffer<float>&, bool hostBypass);

        /** The component state, read through IComponent::getState. */
        juce::MemoryBlock getComponentState() const;

        juce::AudioPluginInstance& getInstance() noexcept
        {
            return *instance;
        }

        double getSampleRate() const noexcept
        {
            return sampleRate;
        }

        int getBlockSize() const noexcept
        {
            return blockSize;
        }

    private:
        HostedPlugin() = default;

        juce::AudioProcessorParameter* findParameter (juce::uint32 id) const;

        std::unique_ptr<juce::AudioPluginInstance> instance;
        double sampleRate = 48000.0;
        int blockSize = 512;
        bool prepared = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostedPlugin)
    };

    /** Runs the whole input through the plug-in in blocks (the last one may be shorter), from a
        fresh prepare, and returns the output. */
    Audio render (HostedPlugin&, const Audio& input, bool hostBypass);
} // namespace vyx::host
