#pragma once

#include "dsp/TremoloEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** The tremolo / auto-pan: one sine LFO per channel, the right one leading the
    left by up to half a cycle, each driving its channel's gain between 1 and
    1 - depth.
*/
class TremoloProcessor final : public juce::AudioProcessor
{
public:
    TremoloProcessor();
    ~TremoloProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;

    /** Peak magnitude of the latest block's input [0] and output [1], written by
        the audio thread and read by the meters without a lock. */
    std::atomic<float> levels[2] { 0.0f, 0.0f };

private:
    //==============================================================================
    vyx::dsp::TremoloEngine engine; // the LFO, its phase and the gains
    // Atomic: hosts select programs through the controller on threads of their own, and read
    // the current one on others.
    std::atomic<int> currentProgram { 0 };

    std::atomic<float>* rateValue = nullptr;
    std::atomic<float>* depthValue = nullptr;
    std::atomic<float>* stereoValue = nullptr;
    std::atomic<float>* bypassValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TremoloProcessor)
};
