#include "StateReader.h"
#include "TestHelpers.h"

namespace
{
    juce::ValueTree read (const juce::MemoryBlock& block)
    {
        return StateReader::read (block.getData(), block.getSize());
    }

    /** -2^31 as a compressed int: a negative sign and 2^31, whose negation overflows an int. */
    constexpr char lowestCompressedInt[] { '\x84', 0, 0, 0, '\x80' };

    /** A stream that declares one count in the root and then ends. */
    juce::MemoryBlock rootWith (std::function<void (juce::MemoryOutputStream&)> rest)
    {
        juce::MemoryOutputStream stream;
        stream.writeString ("PARAMETERS");
        rest (stream);
        return stream.getMemoryBlock();
    }
}

TEST (StateReader, ReadsWhatTheFrameworkWrites)
{
    juce::MemoryBlock binary ("\x01\x02\x03", 3);
    juce::Array<juce::var> array { 1, "two", 3.5, juce::var (juce::Array<juce::var> { true, false }) };

    juce::ValueTree tree ("PARAMETERS");
    tree.setProperty ("int", 42, nullptr);
    tree.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
    tree.setProperty ("double", 0.1, nullptr);
    tree.setProperty ("string", juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f"
                                                        "e"),
                      nullptr);
    tree.setProperty ("empty", "", nullptr);
    tree.setProperty ("yes", true, nullptr);
    tree.setProperty ("no", false, nullptr);
    tree.setProperty ("binary", binary, nullptr);
    tree.setProperty ("array", array, nullptr);
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "rate" }, { "value", 5.0 } }), nullptr);
    tree.appendChild (juce::ValueTree ("PARAM").getOrCreateChildWithName ("NESTED", nullptr).getParent(), nullptr);

    const auto bytes = test::bytesOf (tree);
    const auto expected = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    EXPECT_TRUE (read (bytes).isEquivalentTo (expected));
    EXPECT_TRUE (read (bytes).isEquivalentTo (tree));
}

TEST (StateReader, NoDataOrNoTypeIsNoTree)
{
    EXPECT_FALSE (StateReader::read (nullptr, 10).isValid());
    EXPECT_FALSE (StateReader::read ("", 0).isValid());
    EXPECT_FALSE (StateReader::read ("\0PARAMETERS", 11).isValid());
}

TEST (StateReader, ImpossibleCountsEndTheReadPromptly)
{
    // Each case declares far more than the data holds; the framework's own
    // reader would loop, or allocate, for billions of items here.
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
    } cases[] {
        { "properties", rootWith ([] (auto& s)
                                  { s.writeCompressedInt (0x7fffffff); }) },
        { "children", rootWith ([] (auto& s)
                                { s.writeCompressedInt (0); s.writeCompressedInt (0x7fffffff); }) },
        { "binary size", rootWith ([] (auto& s)
                                   { s.writeCompressedInt (1); s.writeString ("p"); s.writeCompressedInt (0x7fffffff); s.writeByte (8); }) },
        { "array size", rootWith ([] (auto& s)
                                  { s.writeCompressedInt (1); s.writeString ("p"); s.writeCompressedInt (5); s.writeByte (7); s.writeCompressedInt (0x7fffffff); }) },
        { "negative count", rootWith ([] (auto& s)
                                      { s.writeCompressedInt (-3); }) },
        { "count of -2^31", rootWith ([] (auto& s)
                                      { s.write (lowestCompressedInt, sizeof (lowestCompressedInt)); }) },
        { "value size of -2^31", rootWith ([] (auto& s)
                                           { s.writeCompressedInt (1); s.writeString ("p"); s.write (lowestCompressedInt, sizeof (lowestCompressedInt)); }) },
    };

    for (const auto& c : cases)
    {
        const auto tree = read (c.bytes);
        EXPECT_TRUE (tree.isValid()) << c.name;
        EXPECT_EQ (tree.getType().toString(), "PARAMETERS") << c.name;
        EXPECT_EQ (tree.getNumChildren(), 0) << c.name;
        EXPECT_EQ (tree.getNumProperties(), 0) << c.name;
    }
}

TEST (StateReader, KeepsTheIntactPartOfATruncatedTree)
{
    juce::ValueTree tree ("PARAMETERS");
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "depth" }, { "value", 33.0 } }), nullptr);
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "rate" }, { "value", 2.0 } }), nullptr);
    const auto bytes = test::bytesOf (tree);

    // Cut inside the last double: the rate child is left out rather than kept
    // without its value, which would stand for the default.
    const auto cut = read (juce::MemoryBlock (bytes.getData(), bytes.getSize() - 3));
    ASSERT_EQ (cut.getNumChildren(), 1);
    EXPECT_TRUE (cut.getChild (0).isEquivalentTo (tree.getChild (0)));
}

TEST (StateReader, DeepNestingIsCutOff)
{
    // A chain of children nested ten thousand deep would overflow a recursive reader's stack.
    juce::MemoryOutputStream stream;
    for (int i = 0; i < 10000; ++i)
    {
        stream.writeString ("T");
        stream.writeCompressedInt (0);
        stream.writeCompressedInt (1);
    }

    const auto tree = StateReader::read (stream.getData(), stream.getDataSize());
    ASSERT_TRUE (tree.isValid());

    int depth = 0;
    for (auto node = tree; node.getNumChildren() > 0; node = node.getChild (0))
        ++depth;

    EXPECT_LT (depth, 100);
}

TEST (StateReader, TextThatIsNotUtf8IsDamage)
{
    // Read as the framework reads it, such a name is saved back as other bytes
    // than it came in, and the rest of a later read falls out of step.
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        int numChildren;
    } cases[] {
        { "root type", juce::MemoryBlock ("PARA\200\0\0\0", 8), -1 },
        { "child type", rootWith ([] (auto& s)
                                  { s.writeCompressedInt (0); s.writeCompressedInt (2); s.writeString ("A"); s.writeCompressedInt (0); s.writeCompressedInt (0);
                                    s.write ("P\xc3", 2); s.writeByte (0); s.writeCompressedInt (0); s.writeCompressedInt (0); }),
          1 },
        { "property name", rootWith ([] (auto& s)
                                     { s.writeCompressedInt (0); s.writeCompressedInt (1); s.writeString ("PARAM"); s.writeCompressedInt (1);
                                       s.write ("i\xff", 2); s.writeByte (0); s.writeCompressedInt (2); s.writeByte (2); s.writeCompressedInt (0); }),
          0 },
        { "string value", rootWith ([] (auto& s)
                                    { s.writeCompressedInt (0); s.writeCompressedInt (1); s.writeString ("PARAM"); s.writeCompressedInt (1);
                                      s.writeString ("id"); s.writeCompressedInt (4); s.writeByte (5); s.write ("\xe2\x82", 2); s.writeByte (0); s.writeCompressedInt (0); }),
          0 },
        { "lead byte without its continuation", juce::MemoryBlock ("PA\313\374RAM\0\0\0", 10), -1 },
        { "overlong form", juce::MemoryBlock ("PA\300\201RAM\0\0\0", 10), -1 },
        { "surrogate", juce::MemoryBlock ("PA\355\240\200RAM\0\0\0", 11), -1 },
        { "unterminated type", juce::MemoryBlock ("PARAMET", 7), -1 },
    };

    for (const auto& c : cases)
    {
        const auto tree = read (c.bytes);

        if (c.numChildren < 0)
        {
            EXPECT_FALSE (tree.isValid()) << c.name;
            continue;
        }

        ASSERT_TRUE (tree.isValid()) << c.name;
        EXPECT_EQ (tree.getNumChildren(), c.numChildren) << c.name;
    }
}

TEST (StateReader, NamesKeepTheirOwnBytes)
{
    // JUCE keeps one copy of each name. A malformed one ("\t" and a lone lead byte, which a lenient
    // decoder reads as "\t") must not stand in for the well-formed name it resembles, which would
    // then be saved with the malformed bytes.
    const juce::String malformedText (juce::CharPointer_UTF8 ("\t\xf0"));
    ASSERT_EQ (std::strlen (malformedText.toRawUTF8()), (size_t) 2) << "the framework keeps the bytes as given";
    const juce::Identifier malformed (malformedText);
    const juce::Identifier wellFormed ("\t");

    EXPECT_EQ (wellFormed.toString().getNumBytesAsUTF8(), (size_t) 1);
    EXPECT_NE (malformed, wellFormed);
}

TEST (StateReader, APropertyNamedTwiceKeepsItsLaterValue)
{
    // Replacing a list compares it with the new one item by item, which turns a number into text
    // to compare it with text: a NaN must survive that (its conversion to an int is undefined).
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const juce::var nanList (juce::Array<juce::var> { nan }), textList (juce::Array<juce::var> { "x" });

    const struct
    {
        const char* name;
        juce::var first, second;
    } cases[] {
        { "text, then NaN", textList, nanList },
        { "NaN, then text", nanList, textList },
    };

    for (const auto& c : cases)
    {
        const auto tree = read (rootWith ([&] (auto& s)
                                          {
                                              s.writeCompressedInt (2);
                                              s.writeString ("p");
                                              c.first.writeToStream (s);
                                              s.writeString ("p");
                                              c.second.writeToStream (s);
                                              s.writeCompressedInt (0); }));

        ASSERT_EQ (tree.getNumProperties(), 1) << c.name;
        const auto* list = tree.getProperty ("p").getArray();
        ASSERT_NE (list, nullptr) << c.name;
        ASSERT_EQ (list->size(), 1) << c.name;
        EXPECT_EQ (list->getFirst().isString(), c.second[0].isString()) << c.name;
    }
}
