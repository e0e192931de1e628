#pragma once

#include "AudioFiles.h"
#include "Expected.h"
#include "Settings.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vyx::host
{
    /** A plug-in instance loaded through JUCE's VST3 hosting, which drives the processing the way a
        DAW does: buses, activation, parameter queues, host bypass.

        Load, configure, prepare, release and read it on the JUCE message thread (the thread that
        created the MessageManager). Between prepare() and release(), process() may run on another
        thread, as a DAW's audio thread does, while the message thread shows the editor.
    */
    class HostedPlugin final
    {
    public:
        ~HostedPlugin();

        /** Loads the bundle's audio effect. */
        static Expected<std::unique_ptr<HostedPlugin>> load (const juce::File& bundle, double sampleRate, int blockSize);

        /** Asks for N inputs and N outputs on the main buses (before prepare). */
        Status setChannelCount (int numChannels);

        /** Sets a parameter by VST3 ID, as a host's automation would. A program is applied even
            when it is the current one. */
        Status apply (const Setting&);

        /** The text the plug-in shows for a parameter's current value, e.g. "2.00 Hz". */
        juce::String getParameterText (juce::uint32 id) const;

        void prepare();
        void release();

        /** Processes one block in place; with hostBypass, through the host-bypass path. */
        void process (juce::AudioBuffer<float>&, bool hostBypass);

        /** The component state, read through IComponent::getState. */
        Expected<juce::MemoryBlock> getComponentState() const;

        /** Restores a component state as a DAW restores a project: IComponent::setState, then
            the same bytes to the edit controller's setComponentState (before prepare). */
        Status setComponentState (const juce::MemoryBlock& state);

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

    /** Told after each block how many samples of how many are done. */
    using RenderProgress = std::function<void (juce::int64 done, juce::int64 total)>;

    /** What render hands on: each block as read (before processing) and as processed. */
    struct RenderOutput
    {
        BlockWriter input, output;
        RenderProgress progress;
    };

    /** Streams the whole input through the plug-in in blocks of its block size (the last one may
        be shorter), from a fresh prepare, so that memory does not grow with the input's length. */
    Status render (HostedPlugin&, AudioInput&, bool hostBypass, const RenderOutput&);

    /** Runs audio held in memory through the plug-in (see above) and returns the output. */
    Audio render (HostedPlugin&, const Audio& input, bool hostBypass, const RenderProgress& progress = {});
} // namespace vyx::host
