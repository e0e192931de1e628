/*
 * Runs a VST3 plug-in's audio processing from the host's side, over storage allocated before the
 * first block. create() checks the options, negotiates 32-bit samples and a mono or stereo main
 * layout, takes the plug-in through its start steps and wires one ProcessData to buffers,
 * parameter lists and a transport context that live together in Impl. Between blocks,
 * queueParameterChange() collects points. process() then points the main buses at the caller's
 * channels, calls the plug-in, empties the collected points and moves the transport on. Destroying
 * the object undoes the start steps that were reached.
 */
#include "Vst3Processor.h"
#include "Vst3Interfaces.h"

#include <algorithm>
#include <vector>

namespace vyx::host
{
    using namespace Steinberg;

    namespace
    {
        /** Interfaces owned by the processor and handed to the plug-in only for the duration of a
            call: reference counting is a formality. */
        template<typename Interface>
        class Unshared : public Interface
        {
        public:
            // Answers for the one interface and its FUnknown base. It takes no reference for the
            // caller, since the count means nothing here, and it nulls the result on an unknown id
            // so that the caller isn't left with a stale pointer.
            tresult PLUGIN_API queryInterface (const TUID queryIid, void** obj) override
            {
                if (FUnknownPrivate::iidEqual (queryIid, Interface::iid) || FUnknownPrivate::iidEqual (queryIid, FUnknown::iid))
                {
                    *obj = static_cast<Interface*> (this);
                    return kResultOk;
                }

                *obj = nullptr;
                return kNoInterface;
            }

            // The constant count means that a plug-in's release() can't delete the object: it is a
            // member of Impl, or an element of a vector there, and goes when Impl goes.
            uint32 PLUGIN_API addRef() override
            {
                return 1;
            }

            uint32 PLUGIN_API release() override
            {
                return 1;
            }
        };

        //==============================================================================
        /** The points of one parameter in a block, in order of offset, in storage set aside up
            front. */
        class ParameterQueue final : public Unshared<Vst::IParamValueQueue>
        {
        public:
            // Creates every point the queue can hold, so addPoint() can run during a block without
            // allocating.
            explicit ParameterQueue (int capacity)
                : points ((size_t) capacity)
            {
            }

            // Hands the queue to another parameter. Old points stay in storage, but lie beyond
            // numPoints and so can't be read.
            void reset (Vst::ParamID newId) noexcept
            {
                id = newId;
                numPoints = 0;
            }

            //==============================================================================
            Vst::ParamID PLUGIN_API getParameterId() override
            {
                return id;
            }

            int32 PLUGIN_API getPointCount() override
            {
                return numPoints;
            }

            // An index outside the points in use fails and leaves both results as the caller had
            // them.
            tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
            {
                if (index < 0 || index >= numPoints)
                    return kResultFalse;

                sampleOffset = points[(size_t) index].offset;
                value = points[(size_t) index].value;
                return kResultTrue;
            }

            /** Keeps the points in order of offset; a point at an offset already there replaces it. */
            tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override
            {
                // Searches from the end, so points that arrive in ascending order need no
                // shifting. With offsets 0, 64, 128, a new point at 32 gives position 1: 64 and
                // 128 move up one place and the order becomes 0, 32, 64, 128.
                auto position = numPoints;

                while (position > 0 && points[(size_t) position - 1].offset > sampleOffset)
                    --position;

                // After the search, an equal offset can only be just before the position. With
                // offsets 0, 64, 128, a second point at 64 stops at position 2 and overwrites
                // index 1.
                if (position > 0 && points[(size_t) position - 1].offset == sampleOffset)
                {
                    points[(size_t) position - 1].value = value;
                    index = position - 1;
                    return kResultTrue;
                }

                // Tested after the replacement above, so a full queue still takes a new value for
                // an offset it already holds.
                if (numPoints == (int32) points.size())
                    return kResultFalse;

                // Runs from the top down, because copying upwards from the position would
                // overwrite points not yet moved.
                for (auto i = numPoints; i > position; --i)
                    points[(size_t) i] = points[(size_t) i - 1];

                points[(size_t) position] = { sampleOffset, value };
                ++numPoints;
                index = position;
                return kResultTrue;
            }

        private:
            // One automation point: the offset counts samples from the start of the block.
            struct Point
            {
                int32 offset = 0;
                Vst::ParamValue value = 0.0;
            };

            Vst::ParamID id = 0;
            std::vector<Point> points;
            // The first numPoints entries are valid and have strictly ascending offsets; the rest
            // are leftovers or defaults.
            int32 numPoints = 0;
        };

        /** A block's parameter changes: one queue per parameter, from a fixed set of queues. */
        class ParameterChanges final : public Unshared<Vst::IParameterChanges>
        {
        public:
            // Builds all the queues at once. The vector doesn't grow afterwards, so the queue
            // pointers given out stay valid as long as this object does.
            ParameterChanges (int maxParameters, int maxPoints)
            {
                queues.reserve ((size_t) maxParameters);

                for (int i = 0; i < maxParameters; ++i)
                    queues.emplace_back (maxPoints);
            }

            // Cheap enough for every block: the queues keep their old content, and
            // addParameterData() resets each one when it is next taken.
            void clear() noexcept
            {
                numUsed = 0;
            }

            //==============================================================================
            int32 PLUGIN_API getParameterCount() override
            {
                return numUsed;
            }

            Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
            {
                return index >= 0 && index < numUsed ? &queues[(size_t) index] : nullptr;
            }

            // A parameter already present in the block gets its existing queue back, so its points
            // stay together in one ordered list. A new one takes the next free queue, and null
            // tells the caller that all are taken.
            Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
            {
                for (int32 i = 0; i < numUsed; ++i)
                {
                    if (queues[(size_t) i].getParameterId() == id)
                    {
                        index = i;
                        return &queues[(size_t) i];
                    }
                }

                if (numUsed == (int32) queues.size())
                    return nullptr;

                index = numUsed++;
                queues[(size_t) index].reset (id);
                return &queues[(size_t) index];
            }

        private:
            std::vector<ParameterQueue> queues;
            int32 numUsed = 0;
        };

        /** Storage for the buffers of every audio bus in one direction: the main bus carries the
            caller's channels, any other bus silence (and its output is thrown away). */
        struct Buses
        {
            // Three levels that point downwards: each entry of buffers refers to a pointer array
            // in channelPointers, whose entries refer to the caller's audio or to scratch.
            // Resizing an outer level after setUp() would leave the level above dangling.
            std::vector<Vst::AudioBusBuffers> buffers;
            std::vector<std::vector<float*>> channelPointers;
            std::vector<std::vector<float>> scratch;

            // Sizes everything for the given buses. With counts {2, 1} and blocks of 512, bus 0
            // gets two null pointers for process() to fill in, and bus 1 gets one pointer to 512
            // zeros.
            void setUp (const std::vector<int>& channelCounts, int maxBlockSize)
            {
                buffers.assign (channelCounts.size(), {});
                channelPointers.assign (channelCounts.size(), {});

                for (size_t bus = 0; bus < channelCounts.size(); ++bus)
                {
                    channelPointers[bus].assign ((size_t) channelCounts[bus], nullptr);

                    if (bus > 0)
                    {
                        // The scratch list may reallocate as it grows, but moving an inner vector
                        // keeps its heap block, so pointers taken earlier remain valid.
                        for (auto& pointer : channelPointers[bus])
                            pointer = scratch.emplace_back ((size_t) maxBlockSize, 0.0f).data();
                    }

                    buffers[bus].numChannels = channelCounts[bus];
                    buffers[bus].channelBuffers32 = channelPointers[bus].data();
                    buffers[bus].silenceFlags = 0;
                }
            }

            void clearScratch() noexcept
            {
                for (auto& channel : scratch)
                    std::fill (channel.begin(), channel.end(), 0.0f);
            }
        };

        // Lists the channels of each audio bus, with the requested count in place of the main
        // bus's own. The zeroed info makes a bus whose query fails count as having no channels,
        // unless it is the main one.
        std::vector<int> channelCounts (Vst::IComponent& component, Vst::BusDirection direction, int mainChannels)
        {
            std::vector<int> counts;

            for (int32 i = 0; i < component.getBusCount (Vst::kAudio, direction); ++i)
            {
                Vst::BusInfo info {};
                component.getBusInfo (Vst::kAudio, direction, i, info);
                counts.push_back (i == 0 ? mainChannels : (int) info.channelCount);
            }

            return counts;
        }
    } // namespace

    //==============================================================================
    struct Vst3Processor::Impl
    {
        explicit Impl (const Options& o)
            : options (o),
              inputChanges (o.maxParametersPerBlock, o.maxPointsPerParameter),
              outputChanges (o.maxParametersPerBlock, o.maxPointsPerParameter)
        {
        }

        // Stops in the reverse of the usual start order, and only what was started. This also
        // cleans up when create() gives up halfway, and runs before the members release their
        // interfaces.
        ~Impl()
        {
            if (processing)
                processor->setProcessing (false);

            if (active)
                component->setActive (false);
        }

        Options options;
        IPtr<Vst::IComponent> component;
        IPtr<Vst::IAudioProcessor> processor;
        // Set once the plug-in has accepted the step; the destructor relies on them.
        bool active = false, processing = false;

        ParameterChanges inputChanges, outputChanges;
        Buses inputs, outputs;
        Vst::ProcessContext context {};
        // Holds raw pointers into the members above, so an Impl must stay at one address once
        // create() has filled this in.
        Vst::ProcessData data {};
    };

    Vst3Processor::Vst3Processor (std::unique_ptr<Impl> i)
        : impl (std::move (i))
    {
    }

    Vst3Processor::~Vst3Processor() = default;

    // Usage errors mean that the caller's options are wrong, plugin errors that the plug-in
    // refused or lacks something. On each early return the local Impl is destroyed, which
    // deactivates whatever was already running.
    Expected<std::unique_ptr<Vst3Processor>> Vst3Processor::create (Vst3Instance& instance, const Options& options)
    {
        if (options.numChannels != 1 && options.numChannels != 2)
            return Error::usage ("only mono and stereo processing are offered");

        if (options.maxBlockSize <= 0 || options.sampleRate <= 0.0 || options.maxParametersPerBlock <= 0 || options.maxPointsPerParameter <= 0 || options.announcedBlockSize < 0)
            return Error::usage ("the block size, sample rate and room for parameter changes must be positive");

        auto impl = std::make_unique<Impl> (options);
        impl->component = instance.getComponent();
        // Component and processor are two interfaces of the same plug-in object, so the second is
        // queried from the first.
        impl->processor = FUnknownPtr<Vst::IAudioProcessor> (impl->component);

        if (impl->component == nullptr || impl->processor == nullptr)
            return Error::plugin ("the instance has no audio processor");

        auto& component = *impl->component;
        auto& processor = *impl->processor;

        if (processor.canProcessSampleSize (Vst::kSample32) != kResultTrue)
            return Error::plugin ("the plug-in does not process 32-bit samples");

        const auto inputCounts = channelCounts (component, Vst::kInput, options.numChannels);
        const auto outputCounts = channelCounts (component, Vst::kOutput, options.numChannels);

        if (inputCounts.empty() || outputCounts.empty())
            return Error::plugin ("the plug-in has no main audio input and output");

        // The main buses get the requested layout; any others keep the ones they have.
        const auto arrangement = options.numChannels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
        std::vector<Vst::SpeakerArrangement> inputArrangements (inputCounts.size()), outputArrangements (outputCounts.size());

        for (size_t i = 0; i < inputArrangements.size(); ++i)
            if (i == 0 || processor.getBusArrangement (Vst::kInput, (int32) i, inputArrangements[i]) != kResultTrue)
                inputArrangements[i] = arrangement;

        for (size_t i = 0; i < outputArrangements.size(); ++i)
            if (i == 0 || processor.getBusArrangement (Vst::kOutput, (int32) i, outputArrangements[i]) != kResultTrue)
                outputArrangements[i] = arrangement;

        // Done before the start steps, because VST3 lets bus arrangements change only while the
        // component is inactive.
        if (processor.setBusArrangements (inputArrangements.data(), (int32) inputArrangements.size(),
                                          outputArrangements.data(), (int32) outputArrangements.size()) != kResultTrue)
            return Error::plugin (juce::String ("the plug-in refuses ") + (options.numChannels == 1 ? "mono" : "stereo") + " in and out");

        // Checked before the first step runs, so an incomplete order is reported without starting
        // the plug-in. Only presence matters: the steps may come in any order and may repeat.
        for (auto step : { Step::setupProcessing, Step::setActive, Step::setProcessing })
            if (std::find (options.startOrder.begin(), options.startOrder.end(), step) == options.startOrder.end())
                return Error::usage ("the start order leaves out a step");

        // An announced size of 0 means the real maximum: 0 with a maximum of 512 announces 512,
        // while 64 announces 64 although process() still accepts up to 512.
        Vst::ProcessSetup setup { options.offline ? Vst::kOffline : Vst::kRealtime, Vst::kSample32,
                                  (int32) (options.announcedBlockSize > 0 ? options.announcedBlockSize : options.maxBlockSize), options.sampleRate };

        for (auto step : options.startOrder)
        {
            if (step == Step::setupProcessing && processor.setupProcessing (setup) != kResultOk)
                return Error::plugin ("setupProcessing failed");

            if (step == Step::setActive)
            {
                // Activates just the main buses, and skips them when the start order repeats this
                // step.
                if (! impl->active && (component.activateBus (Vst::kAudio, Vst::kInput, 0, true) != kResultOk || component.activateBus (Vst::kAudio, Vst::kOutput, 0, true) != kResultOk))
                    return Error::plugin ("the main audio buses could not be activated");

                if (component.setActive (true) != kResultOk)
                    return Error::plugin ("setActive (true) failed");

                impl->active = true;
            }

            if (step == Step::setProcessing)
            {
                // Some plug-ins answer setProcessing with kNotImplemented; only a refusal counts.
                if (processor.setProcessing (true) == kResultFalse)
                    return Error::plugin ("setProcessing (true) failed");

                // Also set after kNotImplemented, so such a plug-in still gets the matching
                // setProcessing (false) at the end.
                impl->processing = true;
            }
        }

        // Must come before the data pointers are taken below, since it allocates the arrays they
        // refer to.
        impl->inputs.setUp (inputCounts, options.maxBlockSize);
        impl->outputs.setUp (outputCounts, options.maxBlockSize);

        auto& context = impl->context;
        // The flags tell the plug-in which of the optional fields it may read. The transport
        // always plays, at a fixed 120 beats per minute in 4/4.
        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kTimeSigValid;
        context.sampleRate = options.sampleRate;
        context.tempo = 120.0;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;

        auto& data = impl->data;
        data.processMode = setup.processMode;
        data.symbolicSampleSize = Vst::kSample32;
        data.numInputs = (int32) impl->inputs.buffers.size();
        data.numOutputs = (int32) impl->outputs.buffers.size();
        data.inputs = impl->inputs.buffers.data();
        data.outputs = impl->outputs.buffers.data();
        // A list supplied in the options replaces the built-in one, so points from
        // queueParameterChange() reach the plug-in only when none was supplied.
        data.inputParameterChanges = options.inputParameterChanges != nullptr ? options.inputParameterChanges
                                                                              : &impl->inputChanges;
        data.outputParameterChanges = options.outputParameterChanges ? &impl->outputChanges : nullptr;
        data.processContext = &context;

        // Moving the unique_ptr leaves the Impl where it is on the heap, so the pointers stored in
        // data hold.
        return std::unique_ptr<Vst3Processor> (new Vst3Processor (std::move (impl)));
    }

    // The points apply to the next block that process() hands over. False means there was no room,
    // either for another parameter or for another point of this one; nothing is allocated in
    // either case.
    bool Vst3Processor::queueParameterChange (juce::uint32 id, int sampleOffset, double normalised) noexcept
    {
        int32 index = 0;
        auto* queue = impl->inputChanges.addParameterData (id, index);
        return queue != nullptr && queue->addPoint (sampleOffset, normalised, index) == kResultTrue;
    }

    bool Vst3Processor::process (const float* const* inputs, float* const* outputs, int numSamples) noexcept
    {
        // A refused call leaves the queued changes and the position untouched. Zero samples are
        // accepted, which in VST3 delivers parameter changes without audio.
        if (numSamples < 0 || numSamples > impl->options.maxBlockSize || inputs == nullptr || outputs == nullptr)
            return false;

        auto& data = impl->data;

        for (int ch = 0; ch < impl->options.numChannels; ++ch)
        {
            // VST3 uses one buffer type with non-const pointers for both directions, hence the
            // cast. Replacing the entries is enough, as the bus buffers already refer to this
            // array.
            impl->inputs.channelPointers[0][(size_t) ch] = const_cast<float*> (inputs[ch]);
            impl->outputs.channelPointers[0][(size_t) ch] = outputs[ch];
        }

        // The extra input buses are silent; what the plug-in wrote to its extra outputs (or, in
        // place, to an input) must not leak into the next block.
        impl->inputs.clearScratch();

        // The plug-in sets these flags itself, so last block's silence must not be taken for this
        // one's.
        for (auto& buffer : impl->outputs.buffers)
            buffer.silenceFlags = 0;

        // Emptied before the call, not after it, so the caller can read what the plug-in reported
        // until the next block.
        impl->outputChanges.clear();
        data.numSamples = (int32) numSamples;
        // Both positions run together from 0: blocks of 256 and 100 samples start at 0 and 256,
        // and the next one at 356.
        impl->context.projectTimeSamples = impl->context.continousTimeSamples;

        const auto result = impl->processor->process (data);

        // Changes are dropped and time moves on even when the plug-in reports failure, so a failed
        // block isn't replayed into the next one.
        impl->inputChanges.clear();
        impl->context.continousTimeSamples += numSamples;
        return result == kResultOk;
    }

    Status Vst3Processor::setSampleRate (double newSampleRate)
    {
        if (newSampleRate <= 0.0)
            return Error::usage ("the sample rate must be positive");

        const auto& options = impl->options;
        Vst::ProcessSetup setup { options.offline ? Vst::kOffline : Vst::kRealtime, Vst::kSample32,
                                  (int32) (options.announcedBlockSize > 0 ? options.announcedBlockSize : options.maxBlockSize), newSampleRate };

        if (impl->processor->setupProcessing (setup) != kResultOk)
            return Error::plugin ("setupProcessing failed");

        // Stored only once the plug-in has accepted the rate, so after a failure the options and
        // the context still give the old one. The sample position carries on unchanged.
        impl->options.sampleRate = newSampleRate;
        impl->context.sampleRate = newSampleRate;
        return Status::ok();
    }

    // Holds the last block's changes. It stays empty if the options turned output changes off,
    // because the plug-in is then given no list.
    Vst::IParameterChanges& Vst3Processor::getOutputParameterChanges() noexcept
    {
        return impl->outputChanges;
    }

    // A borrowed pointer: no reference is added for the caller, so it should not be used beyond
    // this object's life without taking one.
    Vst::IAudioProcessor* Vst3Processor::getAudioProcessor() const noexcept
    {
        return impl->processor;
    }

    // The sample rate in here follows setSampleRate(); the other options stay as given to
    // create().
    const Vst3Processor::Options& Vst3Processor::getOptions() const noexcept
    {
        return impl->options;
    }

    // Where the next block will start, counting blocks for which the plug-in reported failure.
    juce::int64 Vst3Processor::getSamplePosition() const noexcept
    {
        return impl->context.continousTimeSamples;
    }
} // namespace vyx::host
