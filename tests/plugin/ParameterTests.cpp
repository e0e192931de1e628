/*
 * Checks the processor's parameters as a host and the editor meet them: their order and ranges,
 * the texts made from their values, and the grid that set values snap to. Host-side values are
 * normalised to 0 to 1, so the tests convert through each parameter's range before comparing in
 * its own units. The last test sets one parameter from a second thread while the first copies the
 * state, the two kept in step by a pair of atomic round counters.
 */
#include "TestHelpers.h"

#include <thread>

namespace
{
    struct FloatParameterCase
    {
        const char* id;
        const char* name;
        float start, end, interval, skew, defaultValue;
    };

    // The value is in the parameter's own units; the length is the limit handed to getText.
    struct TextCase
    {
        const char* id;
        float value;
        int maximumLength;
        const char* expected;
    };
}

TEST (Parameters, TableOrderRangesAndDefaults)
{
    TremoloProcessor processor;
    const auto& parameters = processor.getParameters();
    // An assertion, since the fixed indices below rely on both the count and the order.
    ASSERT_EQ (parameters.size(), 4);

    // A skew of 0.5 gives low rates more of the travel: the midpoint is 0.1 + 15.9 * 0.5^2 = 4.075
    // Hz, not 8.05.
    const FloatParameterCase cases[] {
        { "rate", "Rate", 0.1f, 16.0f, 0.01f, 0.5f, 5.0f },
        { "depth", "Depth", 0.0f, 100.0f, 0.1f, 1.0f, 60.0f },
        { "stereo", "Stereo", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f },
    };

    for (int i = 0; i < 3; ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.id);

        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), c.id);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_EQ (parameter->getName (100), c.name);
        EXPECT_EQ (parameter->getLabel(), "");
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);

        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (range.start, c.start);
        EXPECT_EQ (range.end, c.end);
        EXPECT_EQ (range.interval, c.interval);
        EXPECT_EQ (range.skew, c.skew);
        EXPECT_FALSE (range.symmetricSkew);

        EXPECT_EQ (parameter->get(), c.defaultValue);
        // The framework's subclass makes this getter private, so it is called through the base. It
        // returns a normalised value, and the way back through the skew may round, hence the
        // looser comparison.
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (parameter)->getDefaultValue()), c.defaultValue);
    }

    auto* bypass = dynamic_cast<juce::AudioParameterBool*> (parameters[3]);
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getParameterID(), "bypass");
    EXPECT_EQ (bypass->getName (100), "Bypass");
    EXPECT_FALSE (bypass->get());
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (bypass)->getDefaultValue(), 0.0f);
}

TEST (Parameters, ValueTexts)
{
    // Percentages are cut, not rounded: 59.9 reads "59%" and 0.1 reads "0%". The maximum length
    // has no effect: "16.00 Hz" comes back whole with a limit of 4.
    const TextCase cases[] {
        { "rate", 5.0f, 100, "5.00 Hz" },
        { "rate", 0.1f, 100, "0.10 Hz" },
        { "rate", 16.0f, 100, "16.00 Hz" },
        { "rate", 2.5f, 100, "2.50 Hz" },
        { "rate", 16.0f, 4, "16.00 Hz" },
        { "depth", 60.0f, 100, "60%" },
        { "depth", 59.9f, 100, "59%" },
        { "depth", 0.1f, 100, "0%" },
        { "depth", 100.0f, 100, "100%" },
        { "depth", 99.9f, 2, "99%" },
        { "stereo", 59.9f, 100, "59%" },
        { "stereo", 0.0f, 100, "0%" },
        { "stereo", 100.0f, 100, "100%" },
    };

    TremoloProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.value));
        auto* parameter = processor.apvts.getParameter (c.id);
        EXPECT_EQ (parameter->getText (parameter->convertTo0to1 (c.value), c.maximumLength), c.expected);
    }

    // With no text-to-value function of their own, typed texts go through the framework's parsing.
    auto* depth = processor.apvts.getParameter ("depth");
    // Parsing keeps the fraction that the display text would drop.
    EXPECT_FLOAT_EQ (depth->convertFrom0to1 (depth->getValueForText ("42.5%")), 42.5f);
}

TEST (Parameters, ValuesLieOnTheirGrid)
{
    // Values snap to the nearest step counted from the range's start: (2.346 - 0.1) / 0.01 = 224.6
    // goes to step 225, which is 2.35.
    const struct
    {
        const char* id;
        float requested, expected;
    } cases[] {
        { "rate", 2.346f, 2.35f },
        { "rate", 0.104f, 0.1f },
        { "depth", 33.33f, 33.3f },
        { "stereo", 66.66f, 66.7f },
    };

    for (const auto& c : cases)
    {
        TremoloProcessor processor;
        SCOPED_TRACE (c.id);
        EXPECT_NEAR (test::setParameter (processor, c.id, c.requested), c.expected, 1.0e-4f);
    }
}

TEST (Parameters, TreeIsTheParameterState)
{
    TremoloProcessor processor;
    EXPECT_EQ (processor.apvts.state.getType().toString(), "PARAMETERS");
    EXPECT_EQ (processor.apvts.undoManager, nullptr);
}

TEST (Parameters, ChangesFromAnotherThreadAreNeverUndoneBySaving)
{
    // A host sets values on its own threads (automation on the audio thread, a controller on
    // another) while the message thread copies the state into the tree to save it. The copy must
    // never set a parameter back to a value it has already left.
    TremoloProcessor processor;
    auto* depth = processor.apvts.getParameter ("depth");
    const auto& range = depth->getNormalisableRange();

    constexpr int rounds = 20000;
    // Both start at -1, so the host waits for round 0 to be opened and round 0 does not yet count
    // as finished.
    std::atomic<int> started { -1 }, finished { -1 };

    const auto valueOf = [&] (int round, int step)
    {
        // Runs through 0.0 to 99.9 in steps of 0.1 and wraps: round 0 gives 0.0 and 0.1, round 499
        // gives 99.8 and 99.9, round 500 gives 0.0 again. Neighbouring values differ, so a value
        // put back shows.
        return range.convertTo0to1 ((float) ((round * 2 + step) % 1000) * 0.1f);
    };

    std::thread host ([&]
                      {
                          for (int round = 0; round < rounds; ++round)
                          {
                              while (started.load() < round)
                                  std::this_thread::yield();

                              // Two writes in a row, so that a copy which caught the first can
                              // still be under way when the second lands.
                              depth->setValueNotifyingHost (valueOf (round, 0));
                              depth->setValueNotifyingHost (valueOf (round, 1));
                              // Stored after both writes, so whoever sees this round finished also
                              // sees its last value.
                              finished = round;
                          } });

    int undone = 0;

    for (int round = 0; round < rounds; ++round)
    {
        started = round;

        // Copies over and over while the host writes, to make the two overlap.
        while (finished.load() < round)
            processor.apvts.copyState();

        // One more copy with the host idle, so that a stale value still waiting to be written back
        // shows up in the check below.
        processor.apvts.copyState();

        if (! juce::exactlyEqual (depth->getValue(), valueOf (round, 1)))
            ++undone;
    }

    // Destroying a thread that was not joined ends the process, so the loop counts failures
    // instead of returning early, and the check follows the join.
    host.join();
    EXPECT_EQ (undone, 0) << "of " << rounds << " rounds";
}
