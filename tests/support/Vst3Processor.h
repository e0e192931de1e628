#pragma once

#include "Vst3Module.h"

#include <memory>
#include <vector>

namespace Steinberg::Vst
{
    class IAudioProcessor;
    class IParameterChanges;
} // namespace Steinberg::Vst

namespace vyx::host
{
    //==============================================================================
    /** Drives an instance's audio processing through the raw VST3 interfaces, as a DAW's audio
        engine does: IAudioProcessor::setupProcessing, the main buses' arrangement (mono or stereo
        in and out), IComponent::activateBus and setActive, IAudioProcessor::setProcessing, and
        then one IAudioProcessor::process call per block, with a ProcessData that carries the
        block's audio, a process context whose sample position advances, and the parameter
        changes queued for the block.

        Everything a block needs is allocated by create(): queueParameterChange() and process()
        never allocate, lock or wait (the plug-in's own code may, and that is what a test of it
        would look for). They are for one thread at a time, the audio thread in a stress test;
        the instance's controller stays usable from another thread, as in a DAW.

        Parameter changes are delivered to the component only, as automation is; the edit
        controller does not hear of them. The instance must outlive this object, whose
        destructor stops the processing and deactivates the component.
    */
    class Vst3Processor final
    {
    public:
        /** The calls that start processing. */
        enum class Step
        {
            setupProcessing,
            setActive, // with the main buses activated before the first
            setProcessing
        };

        struct Options
        {
            double sampleRate = 48000.0;
            int maxBlockSize = 512;
            int numChannels = 2; // 1 (mono) or 2 (stereo), on the main input and output bus
            bool offline = false; // kOffline instead of kRealtime

            // The largest block announced in setupProcessing, when a test host wants to break
            // that promise and send blocks up to maxBlockSize; 0 announces maxBlockSize.
            int announcedBlockSize = 0;

            // Room for parameter changes per block: parameters, and points per parameter.
            int maxParametersPerBlock = 16;
            int maxPointsPerParameter = 16;

            // A host's own input parameter changes, handed to every block in place of the queued
            // ones (which are then not used); it must outlive the processor.
            Steinberg::Vst::IParameterChanges* inputParameterChanges = nullptr;

            // The order of the calls that start processing, after the bus arrangements; a host may
            // repeat a call. Every step must be there.
            std::vector<Step> startOrder { Step::setupProcessing, Step::setActive, Step::setProcessing };

            // False hands the plug-in no outputParameterChanges (a null pointer), as some hosts do.
            bool outputParameterChanges = true;
        };

        ~Vst3Processor();

        /** Sets up and starts processing. Fails if the options are out of range or the plug-in
            refuses any step (a bus arrangement it does not support, say). */
        static Expected<std::unique_ptr<Vst3Processor>> create (Vst3Instance&, const Options&);

        /** Queues a change of a parameter, by VST3 ID, to a normalised value at a sample offset
            in the next block. A parameter's points are kept in order of offset, and a second point
            at the same offset replaces the first. Returns false if the block's room for changes
            is used up. */
        bool queueParameterChange (juce::uint32 id, int sampleOffset, double normalised) noexcept;

        /** Processes one block of numSamples (at most maxBlockSize) frames, from the input
            channels to the output channels (which may be the same arrays, for processing in
            place), with the changes queued since the last block. Returns false if process() did
            not return kResultOk or numSamples is out of range. */
        bool process (const float* const* inputs, float* const* outputs, int numSamples) noexcept;

        /** IAudioProcessor::setupProcessing again with another sample rate, while active and
            processing, as a host that restarts its engine at a new rate without deactivating the
            plug-in; later blocks' process context carries the new rate. */
        Status setSampleRate (double newSampleRate);

        /** The parameter changes the plug-in reported from the last block. */
        Steinberg::Vst::IParameterChanges& getOutputParameterChanges() noexcept;

        Steinberg::Vst::IAudioProcessor* getAudioProcessor() const noexcept;
        const Options& getOptions() const noexcept;

        /** Frames processed since processing started: the next block's project time. */
        juce::int64 getSamplePosition() const noexcept;

    private:
        struct Impl;
        explicit Vst3Processor (std::unique_ptr<Impl>);

        std::unique_ptr<Impl> impl;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vst3Processor)
    };
} // namespace vyx::host
