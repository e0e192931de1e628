/*
 * Checks how the processor offers its factory presets as host programs: names, valid indices, the
 * values a selection writes and what a listener hears meanwhile. Expected values stand in a table
 * of their own, apart from Presets, so an edit to the shipped presets shows as a failure. A
 * selection has to store its index before it sets rate, depth and stereo; HostListener checks that
 * order by asking for the current program inside the parameter callback.
 */
#include "Presets.h"
#include "TestHelpers.h"

namespace
{
    struct Expected
    {
        const char* name;
        float rate, depth, stereo;
    };

    const Expected factory[] {
        { "Gentle", 4.0f, 40.0f, 0.0f },
        { "Choppy", 8.0f, 90.0f, 0.0f },
        { "Auto-Pan", 2.0f, 80.0f, 100.0f },
        { "Slow", 1.0f, 50.0f, 0.0f },
        { "Wide Pan", 3.0f, 70.0f, 100.0f },
    };

    /** Records what a host hears of parameter changes, and the program the processor reports meanwhile. */
    struct HostListener final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor* processor, int index, float value) override
        {
            changes.push_back ({ index, value, processor->getCurrentProgram() });
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override
        {
        }

        struct Change
        {
            int index;
            float value;
            int programDuringChange;
        };

        std::vector<Change> changes;
    };
}

TEST (Programs, NamesAndIndices)
{
    TremoloProcessor processor;
    ASSERT_EQ (processor.getNumPrograms(), 5);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (processor.getProgramName (i), factory[i].name);

    for (auto index : { -1, 5, 1000, std::numeric_limits<int>::min() })
        EXPECT_EQ (processor.getProgramName (index), "") << index;

    // Factory names are fixed, so a rename must have no effect.
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getProgramName (0), "Gentle");

    // A new instance reports program 0 but keeps the parameter defaults.
    EXPECT_FLOAT_EQ (test::getParameter (processor, "rate"), 5.0f);
    EXPECT_FLOAT_EQ (test::getParameter (processor, "depth"), 60.0f);
}

TEST (Programs, SelectionSetsTheThreeValuesAndLeavesBypass)
{
    for (int index = 0; index < 5; ++index)
    {
        const auto& expected = factory[index];
        SCOPED_TRACE (expected.name);

        TremoloProcessor processor;
        // Switched on first, because no preset holds a bypass value and a selection that reset it
        // to 0 would show below.
        test::setParameter (processor, "bypass", 1.0f);
        processor.setCurrentProgram (index);

        EXPECT_EQ (processor.getCurrentProgram(), index);
        // Values pass through the parameter's normalised 0 to 1 form and back, hence the
        // tolerance.
        EXPECT_NEAR (test::getParameter (processor, "rate"), expected.rate, 1.0e-4f);
        EXPECT_NEAR (test::getParameter (processor, "depth"), expected.depth, 1.0e-4f);
        EXPECT_NEAR (test::getParameter (processor, "stereo"), expected.stereo, 1.0e-4f);
        EXPECT_EQ (test::getParameter (processor, "bypass"), 1.0f);
    }

    // The list the editor and the host read holds the same presets, each with exactly rate, depth, stereo.
    const auto& presets = Presets::getFactoryPresets();
    ASSERT_EQ (presets.size(), 5u);
    for (const auto& preset : presets)
    {
        // ASSERT rather than EXPECT, because the lines below index three entries.
        ASSERT_EQ (preset.values.size(), 3u);
        EXPECT_EQ (preset.values[0].first, "rate");
        EXPECT_EQ (preset.values[1].first, "depth");
        EXPECT_EQ (preset.values[2].first, "stereo");
    }
}

TEST (Programs, OutOfRangeIndicesChangeNothing)
{
    TremoloProcessor processor;
    processor.setCurrentProgram (3);
    // Program 3 sets depth to 50. Moving it to 12.3 reveals a bad index that applies the current
    // program again, as depth would jump back to 50.
    test::setParameter (processor, "depth", 12.3f);

    for (auto index : { -1, 5, 99, std::numeric_limits<int>::max() })
    {
        processor.setCurrentProgram (index);
        EXPECT_EQ (processor.getCurrentProgram(), 3) << index;
        EXPECT_NEAR (test::getParameter (processor, "depth"), 12.3f, 1.0e-4f) << index;
    }
}

TEST (Programs, EachValueReachesTheHost)
{
    TremoloProcessor processor;
    HostListener host;
    processor.addListener (&host);

    processor.setCurrentProgram (2);
    processor.setCurrentProgram (2); // applied again, even though it is current

    // Removed before host is destroyed, which happens ahead of processor, so that no dangling
    // pointer stays in its listener list.
    processor.removeListener (&host);

    // Two selections of three values each give 6 calls, in the parameter order 0, 1, 2, 0, 1, 2.
    // The second selection changes no value and must still notify.
    ASSERT_EQ (host.changes.size(), 6u);
    for (size_t i = 0; i < host.changes.size(); ++i)
    {
        const auto& change = host.changes[i];
        EXPECT_EQ (change.index, (int) i % 3);
        EXPECT_EQ (change.programDuringChange, 2);
        auto* parameter = processor.getParameters()[change.index];
        // Both sides are normalised, so the preset's plain numbers are not used here.
        EXPECT_FLOAT_EQ (change.value, parameter->getValue());
    }
}

TEST (Programs, RestoringStateKeepsTheProgram)
{
    TremoloProcessor source;
    source.setCurrentProgram (1);
    juce::MemoryBlock state;
    source.getStateInformation (state);

    TremoloProcessor processor;
    processor.setCurrentProgram (4);
    processor.setStateInformation (state.getData(), (int) state.getSize());

    // The state from program 1 brings its values, such as rate 8, but does not move the selected
    // index.
    EXPECT_EQ (processor.getCurrentProgram(), 4);
    EXPECT_NEAR (test::getParameter (processor, "rate"), 8.0f, 1.0e-4f);
}
