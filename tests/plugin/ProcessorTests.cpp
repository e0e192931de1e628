/*
 * Exercises TremoloProcessor's audio path and the bus and host facts it reports. Several
 * processing tests pair the processor with a Reference model: the same noise goes in, gains
 * returns the factor expected for each sample, and expectGains compares the output with input
 * times factor. Both sides carry an LFO phase from call to call, so a test has to move them over
 * the same number of samples under the same settings, starting from a fresh Reference. Other tests
 * need no model: they compare buffers bit for bit or read the two peaks in levels.
 */
#include "TestHelpers.h"

using test::Reference;

namespace
{
    using Layout = juce::AudioProcessor::BusesLayout;

    // Gives the layout exactly one input and one output bus. A disabled set still occupies its
    // bus, so only the plain Layout {} below has none.
    Layout makeLayout (juce::AudioChannelSet input, juce::AudioChannelSet output)
    {
        Layout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (output);
        return layout;
    }

    /** Expects out[channel][i] == gain[channel][i] * in[channel][i]. */
    void expectGains (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int startSample,
                      const std::vector<std::vector<double>>& gains, int numChannels = 2)
    {
        // Only numChannels rows of gains are read, so the mono test passes 1 and a second row is
        // not needed.
        for (int channel = 0; channel < numChannels; ++channel)
            for (size_t i = 0; i < gains[(size_t) channel].size(); ++i)
            {
                // gains counts from the start of the block, the buffers from the start of the
                // signal: with startSample 512, gains[channel][0] belongs to sample 512.
                const auto index = startSample + (int) i;
                const auto expected = gains[(size_t) channel][i] * in.getSample (channel, index);
                // A failed ASSERT returns from this helper alone, so one bad block reports one
                // sample and the calling test runs on.
                ASSERT_NEAR (out.getSample (channel, index), expected, 2.0e-6) << "channel " << channel << ", sample " << index;
            }
    }
}

TEST (Processor, Identity)
{
    TremoloProcessor processor;
    EXPECT_EQ (processor.getName(), "VYX TREMOLO");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    // There is a "bypass" parameter, but it is not offered to the host through this call, so null
    // is the expected answer.
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    EXPECT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
}

// A layout passes when both sides hold the same set and that set is mono or stereo. Channel count
// is not enough: the discrete pair has two channels and is still refused.
TEST (Processor, BusLayouts)
{
    using Set = juce::AudioChannelSet;

    const struct
    {
        const char* name;
        Layout layout;
        bool accepted;
    } cases[] {
        { "stereo to stereo", makeLayout (Set::stereo(), Set::stereo()), true },
        { "mono to mono", makeLayout (Set::mono(), Set::mono()), true },
        { "mono to stereo", makeLayout (Set::mono(), Set::stereo()), false },
        { "stereo to mono", makeLayout (Set::stereo(), Set::mono()), false },
        { "disabled input", makeLayout (Set::disabled(), Set::stereo()), false },
        { "disabled output", makeLayout (Set::stereo(), Set::disabled()), false },
        { "5.1 on both sides", makeLayout (Set::create5point1(), Set::create5point1()), false },
        { "discrete pair", makeLayout (Set::discreteChannels (2), Set::discreteChannels (2)), false },
        { "no buses", Layout {}, false },
    };

    TremoloProcessor processor;

    // checkBusesLayoutSupported compares the bus counts before it asks the processor, so the case
    // without buses is refused on its count alone.
    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (c.layout), c.accepted) << c.name;
}

TEST (Processing, FixedPointsOfTheLfo)
{
    // Depth 100, stereo 0, rate 5 Hz: sample 0 sits at the LFO midpoint, sample 2400 a quarter cycle later at silence.
    const struct
    {
        const char* name;
        double preparedRate; // 0: never prepared, so the default of 48 kHz applies
    } cases[] { { "prepared at 48 kHz", 48000.0 }, { "never prepared", 0.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TremoloProcessor processor;

        if (c.preparedRate > 0.0)
            processor.prepareToPlay (c.preparedRate, 512);

        test::setParameter (processor, "depth", 100.0f);
        test::setParameter (processor, "rate", 5.0f);

        auto buffer = test::constant (2, 4800, 1.0f);
        // At 5 Hz and 48 kHz a cycle lasts 48000 / 5 = 9600 samples. The five blocks of 480 end at
        // 2400, so the silent point is the first sample of the last block and depends on the phase
        // carried across five boundaries.
        test::processInBlocks (processor, buffer, { 480, 480, 480, 480, 480, 2400 });

        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_FLOAT_EQ (buffer.getSample (channel, 0), 0.5f);
            EXPECT_NEAR (buffer.getSample (channel, 2400), 0.0f, 1.0e-6f);
            // Sample 4799 is one short of the half cycle at 4800, where the gain is back at its
            // midpoint, hence the wider tolerance.
            EXPECT_NEAR (buffer.getSample (channel, 4800 - 1), 0.5f, 1.0e-3f);
        }
    }
}

TEST (Processing, MatchesTheReferenceAcrossBlocksAndParameterChanges)
{
    // Each row is a block; parameters change between blocks, and each change
    // must take effect at the boundary without a jump in phase.
    const Reference::Segment blocks[] {
        { 512, 5.0f, 60.0f, 0.0f },
        { 300, 5.0f, 60.0f, 0.0f },
        { 1000, 13.7f, 60.0f, 0.0f }, // rate change
        { 777, 13.7f, 100.0f, 37.5f }, // depth and stereo change
        { 1, 0.1f, 100.0f, 100.0f },
        { 2048, 16.0f, 25.0f, 100.0f },
    };

    for (auto sampleRate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        TremoloProcessor processor;
        processor.prepareToPlay (sampleRate, 2048);

        // Lives outside the block loop because gains advances its phase; a new one per block would
        // start at phase 0 again and disagree from the second block on.
        Reference reference;
        reference.sampleRate = sampleRate;

        int start = 0;
        // The blocks use 512 + 300 + 1000 + 777 + 1 + 2048 = 4638 of these 8192 samples. A longer
        // table must still fit.
        const auto input = test::noise (2, 8192);
        auto output = input;
        juce::MidiBuffer midi;

        // Taken by value, since the settings are overwritten below and the second sample rate must
        // start from the original rows.
        for (auto block : blocks)
        {
            // The reference gets the value setParameter returns, not the one requested, so
            // rounding inside the parameter does not count as a gain error.
            block.rate = test::setParameter (processor, "rate", block.rate);
            block.depth = test::setParameter (processor, "depth", block.depth);
            block.stereo = test::setParameter (processor, "stereo", block.stereo);

            // The view refers to output's own samples instead of copying them, so processBlock
            // writes straight into output while input stays as it was.
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, block.numSamples);
            processor.processBlock (view, midi);

            expectGains (input, output, start, reference.gains (block));
            start += block.numSamples;
        }
    }
}

TEST (Processing, StereoChangeMovesOnlyTheRightChannel)
{
    // Both runs are identical up to sample 512, where stereo is set, so a later difference can
    // only come from that parameter.
    auto run = [] (float secondStereo)
    {
        TremoloProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        test::setParameter (processor, "depth", 100.0f);
        auto buffer = test::noise (2, 1024);
        juce::MidiBuffer midi;

        juce::AudioBuffer<float> first (buffer.getArrayOfWritePointers(), 2, 0, 512);
        processor.processBlock (first, midi);
        test::setParameter (processor, "stereo", secondStereo);
        juce::AudioBuffer<float> second (buffer.getArrayOfWritePointers(), 2, 512, 512);
        processor.processBlock (second, midi);
        return buffer;
    };

    const auto still = run (0.0f);
    const auto moved = run (100.0f);

    // memcmp demands equal bits, with no tolerance. The left channel must match over all 1024
    // samples, the right one over the 512 before the change.
    EXPECT_EQ (std::memcmp (still.getReadPointer (0), moved.getReadPointer (0), sizeof (float) * 1024), 0);
    EXPECT_EQ (std::memcmp (still.getReadPointer (1), moved.getReadPointer (1), sizeof (float) * 512), 0);
    // Without this check, a stereo parameter that did nothing would pass the two above.
    EXPECT_NE (std::memcmp (still.getReadPointer (1) + 512, moved.getReadPointer (1) + 512, sizeof (float) * 512), 0);

    // With a half-cycle offset and full depth, the two gains add up to 1 at every sample.
    const auto input = test::constant (2, 1024, 1.0f);
    TremoloProcessor processor;
    test::setParameter (processor, "depth", 100.0f);
    test::setParameter (processor, "stereo", 100.0f);
    auto buffer = input;
    test::process (processor, buffer);

    // The input is constantly 1, so each output sample is the gain itself: 0.5 + 0.5 at sample 0,
    // and 0 + 1 where the left side falls silent.
    for (int i = 0; i < 1024; ++i)
        ASSERT_NEAR (buffer.getSample (0, i) + buffer.getSample (1, i), 1.0f, 1.0e-6f) << i;
}

TEST (Processing, BlockSizesDoNotChangeTheOutput)
{
    // Each partition must add up to 4096, for example 1 + 2 + ... + 8 = 36 and 36 + 4060 = 4096.
    // The zeros put empty blocks before, between and after the others.
    const std::vector<std::vector<int>> partitions {
        { 4096 },
        { 1, 2, 3, 4, 5, 6, 7, 8, 4060 },
        { 0, 2048, 0, 2048, 0 },
        { 13, 1000, 999, 64, 2020 },
    };

    std::optional<juce::AudioBuffer<float>> first;

    for (const auto& partition : partitions)
    {
        TremoloProcessor processor;
        processor.prepareToPlay (44100.0, 4096);
        test::setParameter (processor, "rate", 7.77f);
        test::setParameter (processor, "depth", 88.0f);
        test::setParameter (processor, "stereo", 42.0f);

        auto buffer = test::noise (2, 4096);
        test::processInBlocks (processor, buffer, partition);

        // The first partition only supplies the buffer to compare with. It has a single entry, so
        // it has to stay first: in a later place, a failure message would read partition[1] past
        // its end.
        if (! first)
            first = buffer;
        else
            EXPECT_TRUE (test::identical (*first, buffer)) << "partition starting " << partition[0] << ", " << partition[1];
    }
}

TEST (Processing, BypassLeavesAudioAndPhaseAlone)
{
    TremoloProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    test::setParameter (processor, "depth", 75.0f);
    test::setParameter (processor, "stereo", 30.0f);

    // Used with its default sample rate, which has to equal the prepared 48 kHz for the gains to
    // match.
    Reference reference;
    const Reference::Segment block { 512, test::getParameter (processor, "rate"), 75.0f, test::getParameter (processor, "stereo") };

    auto input = test::noise (2, 512, 7);
    auto buffer = input;
    test::process (processor, buffer);
    expectGains (input, buffer, 0, reference.gains (block));

    test::setParameter (processor, "bypass", 1.0f);
    input = test::noise (2, 512, 8);
    buffer = input;
    test::process (processor, buffer);
    EXPECT_TRUE (test::identical (input, buffer));
    // levels[0] is the peak of the block's input and levels[1] that of its output, each over both
    // channels. Bypassed, the two signals are the same and so are the peaks.
    EXPECT_EQ (processor.levels[0].load(), input.getMagnitude (0, 512));
    EXPECT_EQ (processor.levels[1].load(), processor.levels[0].load());

    // Back on, the LFO resumes where it stopped.
    test::setParameter (processor, "bypass", 0.0f);
    input = test::noise (2, 512, 9);
    buffer = input;
    test::process (processor, buffer);
    // The reference was not advanced for the bypassed block, so this call yields the gains for LFO
    // samples 512 to 1023. A phase that kept running during bypass would be 512 samples ahead of
    // it.
    expectGains (input, buffer, 0, reference.gains (block));
}

TEST (Processing, EmptyBlocksAndDepthZero)
{
    TremoloProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    test::setParameter (processor, "depth", 100.0f);

    auto loud = test::constant (2, 100, -1.0f);
    test::process (processor, loud);
    // Peaks are absolute values, so a constant -1 reads as 1. The empty block then has to replace
    // this 1 with 0.
    EXPECT_EQ (processor.levels[0].load(), 1.0f);

    // A zero-length block reads as silence and does not move the phase.
    juce::AudioBuffer<float> empty (2, 0);
    test::process (processor, empty);
    EXPECT_EQ (processor.levels[0].load(), 0.0f);
    EXPECT_EQ (processor.levels[1].load(), 0.0f);

    Reference reference;
    // Called only to move the reference past the 100 loud samples; the gains it returns are
    // dropped.
    reference.gains ({ 100, 5.0f, 100.0f, 0.0f });
    const auto input = test::noise (2, 256);
    auto buffer = input;
    test::process (processor, buffer);
    expectGains (input, buffer, 0, reference.gains ({ 256, 5.0f, 100.0f, 0.0f }));

    // Depth 0 multiplies by exactly 1, whatever the rate and stereo.
    test::setParameter (processor, "depth", 0.0f);
    test::setParameter (processor, "stereo", 63.0f);
    test::setParameter (processor, "rate", 11.0f);
    buffer = input;
    test::process (processor, buffer);
    EXPECT_TRUE (test::identical (input, buffer));
}

TEST (Processing, LevelsAreBlockPeaks)
{
    TremoloProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    test::setParameter (processor, "depth", 100.0f);

    // Depth 100 at phase 0 halves the first sample, so a single peak there halves the output level.
    auto impulse = test::makeBuffer (2, 64, [] (int channel, int i)
                                     { return i == 0 ? (channel == 0 ? -0.8f : 0.4f) : 0.0f; });
    test::process (processor, impulse);
    // The input peak is the larger of |-0.8| and |0.4|. The first gain of 0.5 leaves 0.4 on the
    // left and 0.2 on the right, so the output peak is 0.4.
    EXPECT_FLOAT_EQ (processor.levels[0].load(), 0.8f);
    EXPECT_FLOAT_EQ (processor.levels[1].load(), 0.4f);

    auto silence = test::constant (2, 64, 0.0f);
    // clear() also sets the buffer's own cleared flag; the peaks must fall to 0 for a buffer in
    // that state too.
    silence.clear();
    test::process (processor, silence);
    EXPECT_EQ (processor.levels[0].load(), 0.0f);
    EXPECT_EQ (processor.levels[1].load(), 0.0f);
}

TEST (Processing, ExtraBufferChannelsAreLeftAlone)
{
    // A host may hand a stereo instance a wider buffer: only the first two channels are its own.
    TremoloProcessor processor;
    test::setParameter (processor, "depth", 100.0f);
    const auto input = test::noise (3, 512);
    auto buffer = input;
    test::process (processor, buffer);

    EXPECT_EQ (std::memcmp (buffer.getReadPointer (2), input.getReadPointer (2), sizeof (float) * 512), 0);
    // Proves that processing ran, since an untouched buffer would pass the line above as well.
    EXPECT_NE (std::memcmp (buffer.getReadPointer (0), input.getReadPointer (0), sizeof (float) * 512), 0);
}

TEST (Processing, MonoFollowsTheLeftChannel)
{
    TremoloProcessor processor;
    // The layout is switched before prepareToPlay. ASSERT ends the test if it is refused, because
    // the one-channel buffers below rely on it.
    ASSERT_TRUE (processor.setBusesLayout (makeLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    processor.prepareToPlay (48000.0, 512);
    const auto rate = test::setParameter (processor, "rate", 9.0f);
    test::setParameter (processor, "depth", 90.0f);
    // Stereo offsets the right channel only, so even at 100 the single channel must follow the
    // first row of gains.
    test::setParameter (processor, "stereo", 100.0f);

    Reference reference;
    const auto input = test::noise (1, 1500);
    auto output = input;
    test::processInBlocks (processor, output, { 500, 1000 });
    // One segment of 1500 samples stands for the blocks of 500 and 1000, as the settings stay the
    // same between them.
    expectGains (input, output, 0, reference.gains ({ 1500, rate, 90.0f, 100.0f }), 1);
    // levels describes the last block alone, which starts at sample 500 and is 1000 long.
    EXPECT_EQ (processor.levels[1].load(), output.getMagnitude (0, 500, 1000));
}

TEST (Processing, PrepareRestartsTheLfo)
{
    TremoloProcessor processor;
    test::setParameter (processor, "depth", 100.0f);

    auto buffer = test::noise (2, 777);
    processor.prepareToPlay (44100.0, 512);
    test::process (processor, buffer);
    // The LFO is 777 samples into its run here. Only the last prepare may count: it must give
    // phase 0 at 48 kHz, with nothing kept from the 22.05 kHz call before it.
    processor.prepareToPlay (22050.0, 512);
    processor.prepareToPlay (48000.0, 512);

    const auto input = test::noise (2, 512);
    buffer = input;
    test::process (processor, buffer);
    Reference reference;
    expectGains (input, buffer, 0, reference.gains ({ 512, 5.0f, 100.0f, 0.0f }));
}
