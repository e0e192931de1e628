/*
 * Applies the tremolo to each audio block in place and gives the host the plug-in's programs,
 * saved state and accepted channel layouts. Parameter values live in the value tree state: the
 * host, a preset or a restored state changes them there, and the audio callback loads them through
 * atomic pointers fetched once at construction. The callback passes them to the engine and leaves
 * an input and an output peak for the meters, so audio and interface share only atomics.
 */
#include "PluginProcessor.h"

#include "Params.h"
#include "PluginEditor.h"
#include "Presets.h"
#include "StateReader.h"

//==============================================================================
TremoloProcessor::TremoloProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", Params::createLayout()),
      rateValue (apvts.getRawParameterValue (Params::rate)),
      depthValue (apvts.getRawParameterValue (Params::depth)),
      stereoValue (apvts.getRawParameterValue (Params::stereo)),
      bypassValue (apvts.getRawParameterValue (Params::bypass))
{
}

TremoloProcessor::~TremoloProcessor() = default;

//==============================================================================
const juce::String TremoloProcessor::getName() const
{
    return "VYX TREMOLO";
}

void TremoloProcessor::prepareToPlay (double newSampleRate, int)
{
    engine.prepare (newSampleRate);
}

void TremoloProcessor::releaseResources()
{
}

void TremoloProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto numIns = getTotalNumInputChannels();
    const auto numOuts = getTotalNumOutputChannels();

    // Outputs without a matching input hold leftover data, so they are silenced before the peak is
    // taken. The layouts accepted below have equal counts, which leaves this loop nothing to do.
    for (auto channel = numIns; channel < numOuts; ++channel)
        buffer.clear (channel, 0, numSamples);

    // Measured before the engine runs, because processing overwrites the same buffer.
    const auto inputPeak = engine.measurePeak (buffer.getArrayOfReadPointers(), buffer.getNumChannels(), numSamples);
    levels[0].store (inputPeak, std::memory_order_relaxed);

    // Bypassed, the audio stays as it came in, and so does its peak.
    auto outputPeak = inputPeak;

    if (bypassValue->load (std::memory_order_relaxed) < 0.5f)
    {
        // Loaded once per block: a change that arrives during a block reaches the engine with the
        // next one.
        engine.setParameters (rateValue->load (std::memory_order_relaxed),
                              depthValue->load (std::memory_order_relaxed),
                              stereoValue->load (std::memory_order_relaxed));

        // The engine measures the channels it modulates as it writes them; any others the buffer
        // carries are measured here.
        const auto numModulated = juce::jmin (numOuts, buffer.getNumChannels(), 2);
        outputPeak = engine.process (buffer.getArrayOfWritePointers(), numModulated, numSamples);

        if (numModulated < buffer.getNumChannels())
            outputPeak = juce::jmax (outputPeak, engine.measurePeak (buffer.getArrayOfReadPointers() + numModulated, buffer.getNumChannels() - numModulated, numSamples));
    }

    // Relaxed order is enough, as each level stands alone; a meter may pair one block's input with
    // another's output.
    levels[1].store (outputPeak, std::memory_order_relaxed);
}

double TremoloProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool TremoloProcessor::acceptsMidi() const
{
    return false;
}

bool TremoloProcessor::producesMidi() const
{
    return false;
}

bool TremoloProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* TremoloProcessor::createEditor()
{
    return new TremoloEditor (*this);
}

bool TremoloProcessor::hasEditor() const
{
    return true;
}

int TremoloProcessor::getNumPrograms()
{
    return static_cast<int> (Presets::getFactoryPresets().size());
}

int TremoloProcessor::getCurrentProgram()
{
    return currentProgram.load (std::memory_order_relaxed);
}

void TremoloProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index >= getNumPrograms())
        return;

    // Stored first, so a listener asking for the program during the changes below sees the new one.
    currentProgram.store (index, std::memory_order_relaxed);

    const auto& presets = Presets::getFactoryPresets();

    if (static_cast<size_t> (index) >= presets.size())
        return;

    // Presets hold plain values, while the host is notified in the 0 to 1 range, hence the
    // conversion. An ID with no parameter is skipped, and parameters the preset does not list keep
    // their values.
    for (const auto& [id, value] : presets[static_cast<size_t> (index)].values)
        if (auto* parameter = apvts.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

const juce::String TremoloProcessor::getProgramName (int index)
{
    const auto& presets = Presets::getFactoryPresets();

    if (index < 0 || static_cast<size_t> (index) >= presets.size())
        return {};

    return presets[static_cast<size_t> (index)].name;
}

void TremoloProcessor::changeProgramName (int, const juce::String&)
{
}

void TremoloProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();

    if (! state.isValid())
        return;

    // False means the block's old contents are replaced, not appended to. The stream trims the
    // block to its final size when it is destroyed on return.
    juce::MemoryOutputStream stream (destData, false);
    state.writeToStream (stream);
}

void TremoloProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    auto tree = StateReader::read (data, static_cast<size_t> (sizeInBytes));

    // Without a readable root the present parameters stay untouched. A root whose later children
    // are damaged still passes, with the children before the damage.
    if (! tree.isValid())
        return;

    // Repair comes before the swap, so that the live state never receives missing, non-finite or
    // out-of-range values; a parameter absent from the data is given its current value.
    StateReader::repair (tree, apvts);
    apvts.replaceState (tree);
}

bool TremoloProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    // Mono to mono or stereo to stereo only: in-place processing relies on equal channel counts.
    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TremoloProcessor();
}
