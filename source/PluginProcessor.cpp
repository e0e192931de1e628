#include "PluginProcessor.h"

#include "Params.h"
#include "PluginEditor.h"
#include "Presets.h"
#include "StateReader.h"

#include <cmath>
#include <map>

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

    for (auto channel = numIns; channel < numOuts; ++channel)
        buffer.clear (channel, 0, numSamples);

    const auto inputPeak = engine.measurePeak (buffer.getArrayOfReadPointers(), buffer.getNumChannels(), numSamples);
    levels[0].store (inputPeak, std::memory_order_relaxed);

    // Bypassed, the audio stays as it came in, and so does its peak.
    auto outputPeak = inputPeak;

    if (bypassValue->load (std::memory_order_relaxed) < 0.5f)
    {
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

    juce::MemoryOutputStream stream (destData, false);
    state.writeToStream (stream);
}

void TremoloProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    auto tree = StateReader::read (data, static_cast<size_t> (sizeInBytes));

    if (! tree.isValid())
        return;

    // A parameter that the data does not name keeps its current value, and so
    // does one whose saved value is not a finite number, which would otherwise
    // reach the audio. A child without a value stands for the default, and a
    // value outside the range for the end the parameter clamps it to: both are
    // written in, so that the next save carries what the parameter holds.
    // Missing children go at the end in the order of their IDs, as the
    // parameter tree itself adds them.
    std::map<juce::String, bool> named;

    for (auto* parameter : getParameters())
        named[static_cast<juce::RangedAudioParameter*> (parameter)->paramID] = false;

    for (auto child : tree)
    {
        // The framework reads every child's "id" as text, and its conversion of a double that is
        // not a number is undefined: such an id, which names no parameter, is given as text.
        if (const auto& idValue = child.getProperty ("id"); idValue.isDouble() && std::isnan (static_cast<double> (idValue)))
        {
            child.removeProperty ("id", nullptr);
            child.setProperty ("id", "nan", nullptr);
        }

        const auto id = child.getProperty ("id").toString();
        const auto found = named.find (id);

        if (found == named.end())
            continue;

        found->second = true;
        auto* parameter = apvts.getParameter (id);

        const auto& range = parameter->getNormalisableRange();
        const auto value = static_cast<double> (child.getProperty ("value"));

        // (Removed first: a var takes doubles within an epsilon of each other as equal, and
        // would keep a value just outside the range in place of the end.)
        const auto replaceValue = [&child] (double newValue)
        {
            child.removeProperty ("value", nullptr);
            child.setProperty ("value", newValue, nullptr);
        };

        if (! child.hasProperty ("value"))
            replaceValue (range.convertFrom0to1 (parameter->getDefaultValue()));
        else if (! std::isfinite (static_cast<float> (value)))
            replaceValue (apvts.getRawParameterValue (id)->load());
        else if (value < range.start || value > range.end)
            replaceValue (juce::jlimit<double> (range.start, range.end, value));
    }

    for (const auto& [id, isNamed] : named)
        if (! isNamed)
            tree.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", apvts.getRawParameterValue (id)->load() } }), nullptr);

    apvts.replaceState (tree);
}

bool TremoloProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TremoloProcessor();
}
