#include "PluginProcessor.h"

#include "Params.h"
#include "PluginEditor.h"
#include "Presets.h"
#include "StateReader.h"

#include <cmath>
#include <map>

namespace
{
    constexpr double twoPi = 6.283185307179586;

    // Channel gain driver: 0 to 1, at its midpoint and rising at phase 0.
    inline float lfo (double phaseInCycles) noexcept
    {
        return static_cast<float> (std::sin (phaseInCycles * twoPi)) * 0.5f + 0.5f;
    }

    inline double wrap (double phaseInCycles) noexcept
    {
        return phaseInCycles >= 1.0 ? phaseInCycles - 1.0 : phaseInCycles;
    }
}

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
    sampleRate = newSampleRate;
    phase = 0.0;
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

    levels[0].store (buffer.getMagnitude (0, numSamples), std::memory_order_relaxed);

    if (bypassValue->load (std::memory_order_relaxed) < 0.5f)
    {
        phaseIncrement = static_cast<double> (rateValue->load (std::memory_order_relaxed)) / sampleRate;
        modDepth = depthValue->load (std::memory_order_relaxed) / 100.0f;
        stereoOffset = stereoValue->load (std::memory_order_relaxed) / 100.0f * 0.5f;

        modulate (buffer, juce::jmin (numOuts, buffer.getNumChannels()));
    }

    levels[1].store (buffer.getMagnitude (0, numSamples), std::memory_order_relaxed);
}

void TremoloProcessor::modulate (juce::AudioBuffer<float>& buffer, int numChannels)
{
    const auto numSamples = buffer.getNumSamples();

    if (numChannels <= 0 || numSamples <= 0)
        return;

    auto p = phase;
    auto* left = buffer.getWritePointer (0);

    if (numChannels == 1)
    {
        // A mono instance follows the left channel's LFO.
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] *= 1.0f - lfo (p) * modDepth;
            p = wrap (p + phaseIncrement);
        }
    }
    else
    {
        auto* right = buffer.getWritePointer (1);
        const auto offset = static_cast<double> (stereoOffset);

        for (int i = 0; i < numSamples; ++i)
        {
            left[i] *= 1.0f - lfo (p) * modDepth;
            right[i] *= 1.0f - lfo (wrap (p + offset)) * modDepth;
            p = wrap (p + phaseIncrement);
        }
    }

    phase = p;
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
    return currentProgram;
}

void TremoloProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index >= getNumPrograms())
        return;

    // Stored first, so a listener asking for the program during the changes below sees the new one.
    currentProgram = index;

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
