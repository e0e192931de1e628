#include "StateReader.h"

namespace StateReader
{
    namespace
    {
        // The markers of juce::var's stream format.
        enum Marker
        {
            intMarker = 1,
            boolTrueMarker = 2,
            boolFalseMarker = 3,
            doubleMarker = 4,
            stringMarker = 5,
            int64Marker = 6,
            arrayMarker = 7,
            binaryMarker = 8
        };

        constexpr int maximumDepth = 32;

        class Reader
        {
        public:
            Reader (const void* data, size_t numBytes)
                : stream (data, numBytes, false)
            {
            }

            juce::ValueTree readTree (int depth)
            {
                const auto type = stream.readString();

                if (type.isEmpty())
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
                    const auto name = stream.readString();
                    auto value = readVar (depth);

                    if (name.isNotEmpty() && ! failed)
                        tree.setProperty (name, value, nullptr);
                }

                const auto numChildren = readCount();

                for (int i = 0; i < numChildren && ! failed; ++i)
                {
                    auto child = readTree (depth + 1);

                    if (! child.isValid())
                        break;

                    tree.appendChild (child, nullptr);
                }

                return tree;
            }

        private:
            juce::int64 remaining()
            {
                return stream.getNumBytesRemaining();
            }

            /** InputStream::readCompressedInt without its assertion: damaged data is expected here. */
            int readCompressedInt()
            {
                const auto sizeByte = static_cast<juce::uint8> (stream.readByte());

                if (sizeByte == 0)
                    return 0;

                const auto numBytes = static_cast<int> (sizeByte & 0x7f);
                juce::uint8 bytes[4] = {};

                if (numBytes > 4 || stream.read (bytes, numBytes) != numBytes)
                {
                    failed = true;
                    return 0;
                }

                const auto value = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes));
                return (sizeByte & 0x80) != 0 ? -value : value;
            }

            /** A count of items, each at least one byte long: never more than the bytes left. */
            int readCount()
            {
                const auto count = readCompressedInt();

                if (count < 0 || count > remaining())
                {
                    failed = true;
                    return 0;
                }

                return count;
            }

            juce::var readVar (int depth)
            {
                const auto numBytes = readCompressedInt();

                // A tree always ends with its child count, so data that ends here was cut short.
                if (numBytes <= 0)
                    return stream.isExhausted() ? fail() : juce::var();

                if (numBytes > remaining() || depth > maximumDepth)
                {
                    failed = true;
                    return {};
                }

                const auto payloadSize = static_cast<size_t> (numBytes - 1);

                switch (stream.readByte())
                {
                    case intMarker: return payloadSize >= 4 ? juce::var (stream.readInt()) : fail();
                    case int64Marker: return payloadSize >= 8 ? juce::var (stream.readInt64()) : fail();
                    case boolTrueMarker: return true;
                    case boolFalseMarker: return false;
                    case doubleMarker: return payloadSize >= 8 ? juce::var (stream.readDouble()) : fail();

                    case stringMarker:
                    {
                        juce::MemoryOutputStream text;
                        text.writeFromInputStream (stream, static_cast<juce::int64> (payloadSize));
                        return text.toUTF8();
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

                        for (auto count = readCount(); --count >= 0 && ! failed;)
                            elements.add (readVar (depth + 1));

                        return elements;
                    }

                    default:
                        stream.skipNextBytes (static_cast<juce::int64> (payloadSize));
                        return {};
                }
            }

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

        return Reader (data, numBytes).readTree (0);
    }
}
