#include "StateReader.h"

#include <cmath>
#include <map>

namespace StateReader
{
    namespace
    {
        // The markers of juce::var's stream format.
        enum Marker
        {
            // These numbers are bytes in saved data, so changing one would make existing data
            // unreadable.
            intMarker = 1,
            boolTrueMarker = 2,
            boolFalseMarker = 3,
            doubleMarker = 4,
            stringMarker = 5,
            int64Marker = 6,
            arrayMarker = 7,
            binaryMarker = 8
        };

        // The root is depth 0, so trees at depths 0 to 32 are read and one at 33 fails. Array
        // elements count on from the depth of the tree that holds them. The limit bounds the
        // recursion, and with it the stack used.
        constexpr int maximumDepth = 32;

        /** Well-formed UTF-8 only: every sequence complete, no overlong forms, no
            surrogates, nothing past U+10FFFF. (The framework's own check lets a lead
            byte through with any byte after it.) */
        bool isValidUtf8 (const juce::uint8* text, size_t numBytes)
        {
            for (size_t i = 0; i < numBytes;)
            {
                const auto lead = text[i];

                if (lead < 0x80)
                {
                    ++i;
                    continue;
                }

                size_t extra = 0;
                juce::uint32 codePoint = 0, smallest = 0;

                // The lead byte's high bits give the number of following bytes and its low bits
                // start the code point. For 0xC3 0xA9, extra is 1 and codePoint starts at 3, then
                // becomes (3 << 6) | 0x29 = 0xE9. A continuation byte in lead position, or 0xF8
                // and above, matches no case and is refused.
                if ((lead & 0xe0) == 0xc0)
                    extra = 1, codePoint = lead & 0x1fu, smallest = 0x80;
                else if ((lead & 0xf0) == 0xe0)
                    extra = 2, codePoint = lead & 0x0fu, smallest = 0x800;
                else if ((lead & 0xf8) == 0xf0)
                    extra = 3, codePoint = lead & 0x07u, smallest = 0x10000;
                else
                    return false;

                // As i is below numBytes, the subtraction cannot wrap. The sequence needs extra +
                // 1 bytes, so one byte left with extra = 1 is refused before the loop could read
                // past the end.
                if (numBytes - i <= extra)
                    return false;

                for (size_t k = 1; k <= extra; ++k)
                {
                    if ((text[i + k] & 0xc0) != 0x80)
                        return false;

                    codePoint = (codePoint << 6) | (text[i + k] & 0x3fu);
                }

                // An overlong form decodes to less than the smallest value for its length: 0xC0
                // 0x80 gives 0, which is below 0x80.
                if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                    return false;

                i += extra + 1;
            }

            return true;
        }

        // Serves for one parse, since neither the read position nor the failed flag is ever reset.
        class Reader
        {
        public:
            // The false tells the stream not to copy the data, so the bytes must stay alive and
            // unchanged for as long as the Reader.
            Reader (const void* data, size_t numBytes)
                : stream (data, numBytes, false)
            {
            }

            /** The root keeps every child read in full; a child cut short or damaged
                is left out with everything after it. */
            juce::ValueTree readRoot()
            {
                return readTree (0);
            }

        private:
            // Reads one tree and, through itself, its children. The result is invalid if the type
            // is empty or unreadable or the tree lies too deep. Damage found later returns the
            // tree with what it has so far and failed set, which is how the caller knows that it
            // is partial.
            juce::ValueTree readTree (int depth)
            {
                const auto type = readName();

                if (type.isEmpty() || failed)
                    return {};

                if (depth > maximumDepth)
                {
                    failed = true;
                    return {};
                }

                juce::ValueTree tree (type);

                const auto numProperties = readCount();

                for (int i = 0; i < numProperties && ! failed; ++i)
                {
                    // The value is read even when the name is empty, so that the next property
                    // starts at the right byte. A repeated name replaces the earlier value.
                    const auto name = readName();
                    auto value = readVar (depth);

                    if (name.isNotEmpty() && ! failed)
                        tree.setProperty (name, value, nullptr);
                }

                // This also runs after a failed property, but the loop's test of failed then keeps
                // any child from being read.
                const auto numChildren = readCount();

                for (int i = 0; i < numChildren && ! failed; ++i)
                {
                    auto child = readTree (depth + 1);

                    // A child that was cut short can still be a valid tree, so failed is tested as
                    // well. As the flag stays set, every enclosing level drops its own unfinished
                    // child in turn.
                    if (! child.isValid() || failed)
                        break;

                    tree.appendChild (child, nullptr);
                }

                return tree;
            }

            /** A type or property name: UTF-8 text ended by a zero byte. A name cut
                short or not valid UTF-8 is damage: saved again, it would come back
                as different bytes and throw the rest of the data out of step. */
            juce::String readName()
            {
                juce::MemoryOutputStream bytes;

                for (;;)
                {
                    // At the end of the data readByte gives 0, which would pass for the
                    // terminator, so the end has to be tested first.
                    if (stream.isExhausted())
                    {
                        failed = true;
                        return {};
                    }

                    const auto c = stream.readByte();

                    if (c == 0)
                        break;

                    bytes.writeByte (c);
                }

                return toText (bytes.getData(), bytes.getDataSize());
            }

            // Shared by names and string values. The bytes are checked before fromUTF8 sees them,
            // as it expects valid text; zero bytes give an empty string without failure.
            juce::String toText (const void* data, size_t numBytes)
            {
                const auto* text = static_cast<const char*> (data);

                if (! isValidUtf8 (reinterpret_cast<const juce::uint8*> (text), numBytes))
                {
                    failed = true;
                    return {};
                }

                return juce::String::fromUTF8 (text, (int) numBytes);
            }

            juce::int64 remaining()
            {
                return stream.getNumBytesRemaining();
            }

            /** InputStream::readCompressedInt without its assertion: damaged data is expected here. */
            int readCompressedInt()
            {
                // The size byte holds the sign in its top bit and the number of bytes that follow
                // in the rest, then comes the magnitude, lowest byte first. 0x02 0x2C 0x01 is 300
                // and 0x81 0x05 is -5.
                const auto sizeByte = static_cast<juce::uint8> (stream.readByte());

                // The end of the stream also reads as 0 and does not set failed here; readVar
                // tests for the end itself.
                if (sizeByte == 0)
                    return 0;

                const auto numBytes = static_cast<int> (sizeByte & 0x7f);
                juce::uint8 bytes[4] = {};

                // The size is tested first so that the read cannot run past the array. Bytes not
                // read stay zero, which makes a shorter value come out right.
                if (numBytes > 4 || stream.read (bytes, numBytes) != numBytes)
                {
                    failed = true;
                    return 0;
                }

                // Negated as unsigned: damaged data can hold -2^31, which an int cannot negate.
                const auto value = juce::ByteOrder::littleEndianInt (bytes);
                return static_cast<int> ((sizeByte & 0x80) != 0 ? 0u - value : value);
            }

            /** A count of items, each at least one byte long: never more than the bytes left. */
            int readCount()
            {
                const auto count = readCompressedInt();

                // This bounds the callers' loops before they start: a count of 1000 with 20 bytes
                // left fails at once, and the 0 returned skips the loop.
                if (count < 0 || count > remaining())
                {
                    failed = true;
                    return 0;
                }

                return count;
            }

            // Reads a compressed size, a marker byte and the payload. A size of 0 with more data
            // after it is a void value.
            juce::var readVar (int depth)
            {
                const auto numBytes = readCompressedInt();

                // A tree always ends with its child count, so data that ends here was cut short.
                if (numBytes <= 0)
                    return stream.isExhausted() ? fail() : juce::var();

                // Tree properties arrive with a depth already within the limit, so the depth test
                // stops nested arrays.
                if (numBytes > remaining() || depth > maximumDepth)
                {
                    failed = true;
                    return {};
                }

                // The size includes the marker: an int is stored with size 5, leaving a payload of
                // 4.
                const auto payloadSize = static_cast<size_t> (numBytes - 1);

                switch (stream.readByte())
                {
                    // Fixed-size values need their full payload, or the read would take bytes
                    // belonging to the next item.
                    case intMarker: return payloadSize >= 4 ? juce::var (stream.readInt()) : fail();
                    case int64Marker: return payloadSize >= 8 ? juce::var (stream.readInt64()) : fail();
                    case boolTrueMarker: return true;
                    case boolFalseMarker: return false;
                    case doubleMarker: return payloadSize >= 8 ? juce::var (stream.readDouble()) : fail();

                    case stringMarker:
                    {
                        // The text and its terminating zero.
                        juce::MemoryBlock text;
                        stream.readIntoMemoryBlock (text, static_cast<ssize_t> (payloadSize));
                        // The whole payload has been consumed, so the position is right wherever
                        // the zero lies. Without a zero, all of the payload is the text.
                        const auto length = std::find (text.begin(), text.end(), 0) - text.begin();
                        return toText (text.getData(), static_cast<size_t> (length));
                    }

                    case binaryMarker:
                    {
                        juce::MemoryBlock bytes;
                        stream.readIntoMemoryBlock (bytes, static_cast<ssize_t> (payloadSize));
                        return bytes;
                    }

                    case arrayMarker:
                    {
                        juce::Array<juce::var> elements;

                        // Runs exactly count times. Each element carries its own size and marker,
                        // and an array cut short is discarded by readTree because failed is set.
                        for (auto count = readCount(); --count >= 0 && ! failed;)
                            elements.add (readVar (depth + 1));

                        return elements;
                    }

                    default:
                        // An unknown marker is not damage: skipping its payload keeps the stream
                        // in step, and the value becomes void.
                        stream.skipNextBytes (static_cast<juce::int64> (payloadSize));
                        return {};
                }
            }

            // Returns a var so that a failure fits into the conditional expressions of readVar.
            juce::var fail()
            {
                failed = true;
                return {};
            }

            juce::MemoryInputStream stream;
            bool failed = false;
        };
    }

    juce::ValueTree read (const void* data, size_t numBytes)
    {
        if (data == nullptr || numBytes == 0)
            return {};

        // The tree holds its own copies of names and values, so the caller may free the data
        // afterwards.
        return Reader (data, numBytes).readRoot();
    }

    void repair (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters)
    {
        // Every parameter's ID, and whether the tree names it.
        std::map<juce::String, bool> named;

        for (auto* parameter : parameters.processor.getParameters())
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
            auto* parameter = parameters.getParameter (id);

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
                replaceValue (parameters.getRawParameterValue (id)->load());
            else if (value < range.start || value > range.end)
                replaceValue (juce::jlimit<double> (range.start, range.end, value));
        }

        for (const auto& [id, isNamed] : named)
            if (! isNamed)
                tree.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", parameters.getRawParameterValue (id)->load() } }), nullptr);
    }
}
