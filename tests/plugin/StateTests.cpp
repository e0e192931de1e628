#include "TestHelpers.h"

namespace
{
    juce::MemoryBlock saveState (TremoloProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void restoreState (TremoloProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    juce::ValueTree readTree (const juce::MemoryBlock& block)
    {
        return juce::ValueTree::readFromData (block.getData(), block.getSize());
    }

    const char* const ids[] { "rate", "depth", "stereo", "bypass" };

    std::vector<float> values (TremoloProcessor& processor)
    {
        std::vector<float> result;
        for (auto* id : ids)
            result.push_back (test::getParameter (processor, id));
        return result;
    }

    void setNonDefaults (TremoloProcessor& processor)
    {
        test::setParameter (processor, "rate", 11.25f);
        test::setParameter (processor, "depth", 33.3f);
        test::setParameter (processor, "stereo", 71.4f);
        test::setParameter (processor, "bypass", 1.0f);
    }

    /** Values that differ from both the defaults and those of setNonDefaults: an instance that
        restores from them shows a parameter quietly reset to its default as well as one restored. */
    void setOtherValues (TremoloProcessor& processor)
    {
        test::setParameter (processor, "rate", 2.5f);
        test::setParameter (processor, "depth", 20.0f);
        test::setParameter (processor, "stereo", 40.0f);
    }
}

TEST (State, SavedTreeShape)
{
    TremoloProcessor processor;
    const auto tree = readTree (saveState (processor));

    EXPECT_EQ (tree.getType().toString(), "PARAMETERS");
    EXPECT_EQ (tree.getNumProperties(), 0);

    const struct
    {
        const char* id;
        double value;
    } children[] { { "bypass", 0.0 }, { "depth", 60.0 }, { "rate", 5.0 }, { "stereo", 0.0 } };

    ASSERT_EQ (tree.getNumChildren(), 4);
    for (int i = 0; i < 4; ++i)
    {
        const auto child = tree.getChild (i);
        EXPECT_EQ (child.getType().toString(), "PARAM");
        ASSERT_EQ (child.getNumProperties(), 2);
        EXPECT_EQ (child.getPropertyName (0).toString(), "id");
        EXPECT_EQ (child.getPropertyName (1).toString(), "value");
        EXPECT_EQ (child["id"].toString(), children[i].id);
        EXPECT_NEAR ((double) child["value"], children[i].value, 1.0e-5);
    }
}

TEST (State, RoundTripIntoANewProcessor)
{
    TremoloProcessor source;
    setNonDefaults (source);
    const auto saved = saveState (source);

    TremoloProcessor target;
    restoreState (target, saved);
    EXPECT_EQ (values (target), values (source));
    EXPECT_EQ (saveState (target), saved);

    // Restoring over changed values brings the saved ones back.
    test::setParameter (source, "depth", 1.0f);
    test::setParameter (source, "bypass", 0.0f);
    restoreState (source, saved);
    EXPECT_EQ (values (source), values (target));
}

TEST (State, SavingReplacesWhatTheBlockHeld)
{
    TremoloProcessor processor;
    const auto expected = saveState (processor);

    juce::MemoryBlock block (10000, true);
    block.fillWith (0xab);
    processor.getStateInformation (block);
    EXPECT_EQ (block, expected);
}

TEST (State, UnreadableDataChangesNothing)
{
    TremoloProcessor reference;
    setNonDefaults (reference);
    const auto valid = saveState (reference);

    std::vector<std::pair<juce::String, juce::MemoryBlock>> cases;
    cases.push_back ({ "empty", {} });
    cases.push_back ({ "zero first byte", [&]
                       { auto b = valid; b[0] = 0; return b; }() });
    cases.push_back ({ "type name only", juce::MemoryBlock ("PARAMETERS", 10) });

    TremoloProcessor processor;
    setOtherValues (processor);
    const auto before = values (processor);

    for (const auto& [name, block] : cases)
    {
        restoreState (processor, block);
        EXPECT_EQ (values (processor), before) << name;
    }

    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (valid.getData(), -5);
    EXPECT_EQ (values (processor), before);
}

TEST (State, TruncatedDataRestoresAtMostWhatItNames)
{
    TremoloProcessor source;
    setNonDefaults (source);
    const auto valid = saveState (source);
    const auto saved = values (source);

    for (size_t size = 1; size < valid.getSize(); ++size)
    {
        TremoloProcessor processor;
        setOtherValues (processor);
        const auto before = values (processor);
        processor.setStateInformation (valid.getData(), (int) size);
        const auto restored = values (processor);

        for (size_t i = 0; i < restored.size(); ++i)
            EXPECT_TRUE (juce::exactlyEqual (restored[i], before[i]) || juce::exactlyEqual (restored[i], saved[i])) << "size " << size << ", " << ids[i] << " = " << restored[i] << " before " << before[i];
    }
}

TEST (State, DamagedDataNeverCorruptsTheParameters)
{
    juce::Random random (0x5eed);
    TremoloProcessor processor;

    TremoloProcessor source;
    setNonDefaults (source);
    const auto valid = saveState (source);

    for (int round = 0; round < 4000; ++round)
    {
        juce::MemoryBlock block;

        if (round % 2 == 0)
        {
            // Random bytes of random length.
            block.setSize ((size_t) random.nextInt (200));
            random.fillBitsRandomly (block.getData(), block.getSize());
        }
        else
        {
            // A real saved state with a few bytes changed: real IDs with damaged values and counts.
            block = valid;
            for (int flips = 1 + random.nextInt (4); --flips >= 0;)
                block[(size_t) random.nextInt ((int) block.getSize())] = (char) random.nextInt (256);
        }

        restoreState (processor, block);

        for (auto* id : ids)
        {
            auto* parameter = processor.apvts.getParameter (id);
            const auto value = test::getParameter (processor, id);
            ASSERT_TRUE (std::isfinite (value)) << id << " in round " << round;
            const auto range = parameter->getNormalisableRange();
            ASSERT_GE (value, range.start) << id;
            ASSERT_LE (value, range.end) << id;
        }
    }

    // Still saves a well-formed tree afterwards.
    EXPECT_TRUE (readTree (saveState (processor)).isValid());
}

TEST (State, WhatTheRestoredTreeDecides)
{
    TremoloProcessor processor;
    setNonDefaults (processor);

    // A child without a value puts its parameter back to the default.
    juce::ValueTree tree ("PARAMETERS");
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "depth" } }), nullptr);
    restoreState (processor, test::bytesOf (tree));
    EXPECT_FLOAT_EQ (test::getParameter (processor, "depth"), 60.0f);
    EXPECT_NEAR (test::getParameter (processor, "rate"), 11.25f, 1.0e-4f);

    // Parameters the tree leaves out are added after its own children, ordered by ID.
    const auto resaved = readTree (saveState (processor));
    const char* const order[] { "depth", "bypass", "rate", "stereo" };
    ASSERT_EQ (resaved.getNumChildren(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (resaved.getChild (i)["id"].toString(), order[i]) << i;

    // The root's type is the data's own, and is written back.
    juce::ValueTree foreign ("SomethingOlder");
    foreign.appendChild (juce::ValueTree ("PARAM", { { "id", "rate" }, { "value", 2.0 } }), nullptr);
    restoreState (processor, test::bytesOf (foreign));
    EXPECT_NEAR (test::getParameter (processor, "rate"), 2.0f, 1.0e-4f);
    EXPECT_EQ (readTree (saveState (processor)).getType().toString(), "SomethingOlder");
}

TEST (State, MissingExtraAndDamagedChildren)
{
    TremoloProcessor source;
    setNonDefaults (source);
    auto tree = readTree (saveState (source));

    tree.removeChild (tree.getChildWithProperty ("id", "stereo"), nullptr);
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "legacyMix" }, { "value", 0.25 } }), nullptr);
    tree.getChildWithProperty ("id", "depth").setProperty ("value", std::numeric_limits<double>::quiet_NaN(), nullptr);

    // The parameter tree binds each parameter to the last child naming it: a second
    // "rate" child, not a number, must not slip past the first.
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "rate" }, { "value", std::numeric_limits<double>::quiet_NaN() } }), nullptr);
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "bypass" }, { "value", std::numeric_limits<double>::infinity() } }), nullptr);

    TremoloProcessor processor;
    test::setParameter (processor, "stereo", 12.0f);
    test::setParameter (processor, "depth", 45.0f);
    restoreState (processor, test::bytesOf (tree));

    EXPECT_NEAR (test::getParameter (processor, "stereo"), 12.0f, 1.0e-4f); // no child: keeps its value
    EXPECT_NEAR (test::getParameter (processor, "depth"), 45.0f, 1.0e-4f); // not a number: keeps its value
    EXPECT_NEAR (test::getParameter (processor, "rate"), 5.0f, 1.0e-4f); // the last "rate" is damaged: kept
    EXPECT_EQ (test::getParameter (processor, "bypass"), 0.0f); // the last "bypass" is damaged: kept

    // The unknown child survives into the next save; the missing one is added back.
    const auto resaved = readTree (saveState (processor));
    EXPECT_TRUE (resaved.getChildWithProperty ("id", "legacyMix").isValid());
    EXPECT_DOUBLE_EQ ((double) resaved.getChildWithProperty ("id", "legacyMix")["value"], 0.25);
    EXPECT_NEAR ((double) resaved.getChildWithProperty ("id", "stereo")["value"], 12.0, 1.0e-4);
}

TEST (State, EveryCutPointKeepsOrRestoresEachValue)
{
    // The restoring instance holds values that differ from both the saved ones and
    // the defaults, so a parameter quietly reset to its default shows.
    TremoloProcessor source;
    setNonDefaults (source);
    const auto valid = saveState (source);
    const auto saved = values (source);

    for (size_t size = 1; size < valid.getSize(); ++size)
    {
        TremoloProcessor processor;
        setOtherValues (processor);
        const auto before = values (processor);

        processor.setStateInformation (valid.getData(), (int) size);
        const auto restored = values (processor);

        for (size_t i = 0; i < restored.size(); ++i)
            EXPECT_TRUE (juce::exactlyEqual (restored[i], before[i]) || juce::exactlyEqual (restored[i], saved[i]))
                << "cut at " << size << ": " << ids[i] << " = " << restored[i];

        // The next save names every parameter with its value, and restores to the same values.
        const auto resaved = saveState (processor);
        const auto tree = readTree (resaved);

        for (auto* id : ids)
            EXPECT_TRUE (tree.getChildWithProperty ("id", id).hasProperty ("value")) << "cut at " << size << ": " << id;

        TremoloProcessor fresh;
        restoreState (fresh, resaved);
        EXPECT_EQ (values (fresh), restored) << "cut at " << size;
    }
}

TEST (State, DamagedNamesNeverMakeAnUnreadableSave)
{
    using namespace std::string_literals;

    TremoloProcessor source;
    setNonDefaults (source);
    const auto valid = saveState (source);

    // Bytes that are not UTF-8 in the root's type, a child's type and a property
    // name, each replacing the same number of bytes of a real saved state.
    const struct
    {
        const char* name;
        std::string find, replace;
    } cases[] {
        { "root type", "PARAMETERS"s, "PARA\200ETERS"s },
        { "child type", "PARAM\0"s, "PA\303AM\0"s },
        { "property name", "value"s, "val\377e"s },
        { "truncated sequence", "PARAMETERS"s, "PARAMETER\xe2"s },
    };

    for (const auto& c : cases)
    {
        auto damaged = valid;
        const auto* begin = static_cast<const char*> (damaged.getData());
        const auto* found = std::search (begin, begin + damaged.getSize(), c.find.begin(), c.find.end());
        ASSERT_NE (found, begin + damaged.getSize()) << c.name;
        damaged.copyFrom (c.replace.data(), (int) (found - begin), c.replace.size());

        TremoloProcessor processor;
        test::setParameter (processor, "depth", 20.0f);
        restoreState (processor, damaged);
        const auto restored = values (processor);

        TremoloProcessor fresh;
        test::setParameter (fresh, "depth", 77.0f);
        restoreState (fresh, saveState (processor));
        EXPECT_EQ (values (fresh), restored) << c.name;
    }
}

TEST (State, ValuesOutsideTheirRangeAreSavedAsTheParameterTakesThem)
{
    // The parameter clamps such a value; the next save must not carry the damage on,
    // also when the clamped value is what the parameter held already.
    juce::ValueTree tree ("PARAMETERS");
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "depth" }, { "value", 1.0e6 } }), nullptr);
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "rate" }, { "value", 0.05 } }), nullptr);
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "stereo" }, { "value", std::nextafter (100.0, 200.0) } }), nullptr);
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "bypass" }, { "value", -1.0e-300 } }), nullptr);

    TremoloProcessor processor;
    test::setParameter (processor, "depth", 100.0f);
    test::setParameter (processor, "rate", 0.1f);
    test::setParameter (processor, "stereo", 100.0f);
    saveState (processor);
    restoreState (processor, test::bytesOf (tree));
    const auto resaved = readTree (saveState (processor));

    EXPECT_EQ (test::getParameter (processor, "depth"), 100.0f);
    EXPECT_EQ (test::getParameter (processor, "bypass"), 0.0f);
    EXPECT_DOUBLE_EQ ((double) resaved.getChildWithProperty ("id", "depth")["value"], 100.0);
    EXPECT_EQ ((double) resaved.getChildWithProperty ("id", "bypass")["value"], 0.0);
    EXPECT_NEAR ((double) resaved.getChildWithProperty ("id", "rate")["value"], 0.1, 1.0e-6);
    EXPECT_EQ ((double) resaved.getChildWithProperty ("id", "stereo")["value"], 100.0); // above by less than a float step
}

TEST (State, IdsThatAreNotTextNameNoParameter)
{
    // A child whose "id" is a number, a flag or a list names no parameter, though juce::var finds
    // a double 0 equal to any text that reads as 0, "rate" among them.
    const struct
    {
        const char* name;
        juce::var id;
    } cases[] {
        { "integer 0", 0 },
        { "double 0", 0.0 },
        { "false", false },
        { "empty array", juce::Array<juce::var>() },
        { "not a number", std::numeric_limits<double>::quiet_NaN() },
    };

    const auto exactChild = [] (const juce::ValueTree& tree, const char* id)
    {
        for (const auto& child : tree)
            if (child["id"].isString() && child["id"].toString() == id)
                return child;

        return juce::ValueTree();
    };

    for (const auto& c : cases)
    {
        TremoloProcessor source;
        setNonDefaults (source);
        auto tree = readTree (saveState (source));
        tree.addChild (juce::ValueTree ("PARAM", { { "id", c.id }, { "value", 1.0 } }), 0, nullptr);

        TremoloProcessor processor;
        test::setParameter (processor, "depth", 20.0f);
        restoreState (processor, test::bytesOf (tree));
        EXPECT_EQ (values (processor), values (source)) << c.name;

        const auto resaved = saveState (processor);
        const auto resavedTree = readTree (resaved);

        for (auto* id : ids)
            EXPECT_NEAR ((double) exactChild (resavedTree, id)["value"], test::getParameter (processor, id), 1.0e-4) << c.name << ": " << id;

        TremoloProcessor fresh;
        restoreState (fresh, resaved);
        EXPECT_EQ (values (fresh), values (source)) << c.name;
    }
}
