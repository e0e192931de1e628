/*
 * Looks into an audio stream's headers and puts into words what kind of content it holds when that
 * is something the reader does not decode. The entry point reads the first bytes, picks a
 * container by its signature and hands the stream on: WAV and AIFF-C go through a shared chunk
 * search, Ogg through a walk over its pages. An empty description means nothing was found to
 * report. The helpers share the stream's read position, so each search seeks to an absolute place
 * first, and the fields of a chunk must be read straight after the search that found it.
 */
#include "AudioFileContent.h"

#include <cstring>

namespace vyx::host
{
    namespace
    {
        juce::String muLaw()
        {
            // The two escaped bytes are the UTF-8 form of the micro sign, so the text has to be
            // built with fromUTF8 rather than from a plain ASCII literal.
            return juce::String::fromUTF8 ("\xc2\xb5-law");
        }

        // The size is checked before the comparison, so a block cut short by the end of the stream
        // gives false instead of being read past its end.
        bool startsWith (const juce::MemoryBlock& bytes, size_t offset, const char* tag, size_t length)
        {
            return bytes.getSize() >= offset + length && std::memcmp (static_cast<const char*> (bytes.getData()) + offset, tag, length) == 0;
        }

        bool startsWith (const juce::MemoryBlock& bytes, size_t offset, const char* tag)
        {
            return startsWith (bytes, offset, tag, std::strlen (tag));
        }

        // Returns fewer bytes than asked for when the stream ends early, and an empty block when
        // the seek fails, so callers have to check the size.
        juce::MemoryBlock readBytes (juce::InputStream& in, juce::int64 position, size_t count)
        {
            juce::MemoryBlock bytes;

            if (in.setPosition (position))
            {
                bytes.setSize (count);
                // Shrinks the block to what was really read; a negative result from a failed read
                // becomes 0 rather than a huge size_t.
                bytes.setSize ((size_t) juce::jmax (0, (int) in.read (bytes.getData(), count)));
            }

            return bytes;
        }

        /** Walks a WAV or AIFF file's chunks to the first of type `id`, leaving the stream at
            its data, and gives its size; -1 if there is none. */
        juce::int64 findChunk (juce::InputStream& in, const char* id, bool bigEndian)
        {
            // Skips the file's tag, its size and its form type, 4 bytes each. Starting from a
            // fixed place lets callers search repeatedly, in any order.
            in.setPosition (12);

            // The chunk limit bounds the work on a damaged file, and the length test makes sure a
            // whole 8-byte chunk header remains.
            for (int chunk = 0; chunk < 1000 && in.getPosition() + 8 <= in.getTotalLength(); ++chunk)
            {
                const auto start = in.getPosition();
                char type[4];
                in.read (type, sizeof (type));
                // Going through uint32 keeps sizes of 2 GB and more positive, so they can't be
                // mistaken for the -1 that means not found.
                const auto size = (juce::int64) (juce::uint32) (bigEndian ? in.readIntBigEndian() : in.readInt());

                if (std::memcmp (type, id, 4) == 0)
                    return size;

                // Chunks are padded to an even length: one of 5 bytes puts the next header at
                // start + 8 + 5 + 1.
                if (! in.setPosition (start + 8 + size + (size & 1)))
                    break;
            }

            return -1;
        }

        /** The WAV format tags of codecs the reader does not decode, by the names their
            programs give them. */
        juce::String nameWavCodec (int tag)
        {
            switch (tag)
            {
                case 0x0002: return "Microsoft ADPCM";
                case 0x0006: return "A-law";
                case 0x0007: return muLaw();
                case 0x0011: return "IMA ADPCM";
                case 0x0031: return "GSM 6.10";
                case 0x0050: return "MPEG audio";
                case 0x0055: return "MP3";
                case 0x0161: return "Windows Media Audio";
                case 0x2000: return "AC-3";
                case 0xf1ac: return "FLAC";
                default: break;
            }

            // Pads to four digits, so an unlisted tag 0x92 reads "codec 0x0092".
            return "codec 0x" + juce::String::toHexString (tag).paddedLeft ('0', 4);
        }

        /** The codec of a WAV file's first format chunk, if the reader does not decode it. */
        juce::String describeWav (juce::InputStream& in)
        {
            const auto size = findChunk (in, "fmt ", false);

            // Covers both a missing chunk (-1) and one too short to hold the fields read below.
            if (size < 16)
                return {};

            // readShort is signed; without the uint16 cast a tag of 0xfffe would come out as -2
            // and match none of the comparisons below.
            auto tag = (int) (juce::uint16) in.readShort();
            in.skipNextBytes (12); // channels, rate, byte rate, frame size
            const auto bits = (int) (juce::uint16) in.readShort();

            // An extensible header keeps the real tag in its sub-format, at byte 24: 16 bytes are
            // read by now, and 8 more are skipped. A shorter chunk leaves the tag at 0xfffe, which
            // is then not reported.
            if (tag == 0xfffe && size >= 40)
            {
                in.skipNextBytes (8); // extension size, valid bits, channel mask
                tag = (int) (juce::uint16) in.readShort(); // the sub-format's first field
            }

            if (tag == 3 && bits != 32)
                return juce::String (bits) + "-bit floating point audio in a WAV file";

            if (tag == 1 || tag == 3 || tag == 0xfffe)
                return {};

            return nameWavCodec (tag) + " audio in a WAV file";
        }

        /** The compression of an AIFF-C file's common chunk, if the reader does not decode it. */
        juce::String describeAifc (juce::InputStream& in)
        {
            // 18 bytes of fixed fields plus the 4-byte compression type make 22; a missing chunk
            // gives -1 and ends here too.
            if (findChunk (in, "COMM", true) < 22)
                return {};

            in.skipNextBytes (18); // channels, frames, bits, rate
            // The fifth byte stays zero and ends the string after the four characters read.
            char type[5] {};
            in.read (type, 4);
            const juce::String compression (type);

            for (const auto* readable : { "NONE", "twos", "sowt", "fl32", "FL32" })
                if (compression == readable)
                    return {};

            const auto named = [&]() -> juce::String
            {
                if (compression.equalsIgnoreCase ("fl64"))
                    return "64-bit floating point";
                if (compression.equalsIgnoreCase ("alaw"))
                    return "A-law";
                if (compression.equalsIgnoreCase ("ulaw"))
                    return muLaw();
                if (compression == "ima4")
                    return "IMA ADPCM";
                if (compression == "GSM ")
                    return "GSM 6.10";
                return "'" + compression + "' compressed";
            }();

            return named + " audio in an AIFF-C file";
        }

        /** One logical stream of an Ogg file: its codec, and for Vorbis and Opus its rate and
            channels. */
        struct OggLink
        {
            juce::String codec;
            // Stays 0 for codecs whose header is not parsed; describe() then leaves out both rate
            // and channels.
            int channels = 0;
            juce::int64 sampleRate = 0;
            juce::uint32 serialNumber = 0;
            juce::int64 start = 0; // the byte its first page starts at

            juce::String describe() const
            {
                return codec + (channels > 0 ? ", " + juce::String (sampleRate) + " Hz, " + juce::String (channels) + " channel(s)" : juce::String());
            }
        };

        OggLink identifyOggLink (const juce::MemoryBlock& packet)
        {
            const auto* bytes = static_cast<const juce::uint8*> (packet.getData());
            const auto readLittleEndian = [&] (size_t offset)
            { return (juce::int64) juce::ByteOrder::littleEndianInt (bytes + offset); };

            // The 16 bytes cover the rate, which takes up bytes 12 to 15. The serial number and
            // start are left for walkOggLinks to fill in.
            if (startsWith (packet, 0, "\x01vorbis", 7) && packet.getSize() >= 16)
                return { "Vorbis", (int) bytes[11], readLittleEndian (12) };

            if (startsWith (packet, 0, "OpusHead") && packet.getSize() >= 16)
                return { "Opus", (int) bytes[9], readLittleEndian (12) };

            // The octal escape ends after three digits; a hexadecimal one would take the F that
            // follows as part of the number.
            if (startsWith (packet, 0, "\177FLAC", 5))
                return { "FLAC" };

            if (startsWith (packet, 0, "Speex   "))
                return { "Speex" };

            return { "an unknown codec" };
        }

        /** Walks the Ogg pages, skipping their bodies, for the first packet of each logical
            stream; a chained file has one after another. */
        juce::Array<OggLink> walkOggLinks (juce::InputStream& in)
        {
            juce::Array<OggLink> links;
            juce::int64 position = 0;

            for (int page = 0; page < 10000000 && position + 27 <= in.getTotalLength(); ++page)
            {
                const auto header = readBytes (in, position, 27);

                if (! startsWith (header, 0, "OggS"))
                    break;

                const auto* fields = static_cast<const juce::uint8*> (header.getData());
                // The header's last byte counts the entries of the segment table that follows it,
                // and the entries add up to the body size. Entries of 255, 255 and 10 give a body
                // of 520 bytes, so the next page starts 27 + 3 + 520 = 550 bytes on.
                const auto segments = readBytes (in, position + 27, fields[26]);

                if (segments.getSize() != fields[26])
                    break;

                size_t bodySize = 0;

                for (size_t i = 0; i < segments.getSize(); ++i)
                    bodySize += static_cast<const juce::uint8*> (segments.getData())[i];

                const auto bodyStart = position + 27 + (juce::int64) segments.getSize();

                if ((fields[5] & 0x02) != 0) // the first page of a logical stream
                {
                    // The start of the body is enough to name the codec; the smaller of the two
                    // sizes keeps the read within this page.
                    auto link = identifyOggLink (readBytes (in, bodyStart, juce::jmin (bodySize, (size_t) 64)));
                    link.serialNumber = juce::ByteOrder::littleEndianInt (fields + 14);
                    link.start = position;
                    links.add (link);
                }

                // Moves on by at least the 27 header bytes, even for an empty page, so the walk
                // can't stand still.
                position = bodyStart + (juce::int64) bodySize;
            }

            return links;
        }

        UnreadableContent describeOgg (juce::InputStream& in)
        {
            const auto links = walkOggLinks (in);

            if (links.isEmpty())
                return {};

            const auto& first = links.getReference (0);

            for (int i = 1; i < links.size(); ++i)
            {
                const auto& link = links.getReference (i);

                // Each link has a serial number of its own: a reader takes a link that repeats
                // one (two copies of a file put one after the other) for the end of the audio.
                for (int earlier = 0; earlier < i; ++earlier)
                    if (links.getReference (earlier).serialNumber == link.serialNumber)
                        return { "a chained Ogg stream whose link " + juce::String (i + 1) + " has the serial number of link " + juce::String (earlier + 1) +
                                     ", which the Ogg format forbids (the links after it would be lost; re-encode or split the file)",
                                 true };

                if (link.codec != first.codec || link.sampleRate != first.sampleRate || link.channels != first.channels)
                    return { "a chained Ogg stream whose links differ: " + first.describe() + ", then link " + juce::String (i + 1) + " " + link.describe() +
                                 "; it renders one rate and channel count at a time (split the file)",
                             true };
            }

            // Reached only when the links agree with each other, so the first one speaks for the
            // whole file.
            if (first.codec != "Vorbis")
                return { "an Ogg " + first.codec + " stream" };

            return {};
        }
    } // namespace

    // The offsets come in file order; a stream that does not begin with an Ogg page gives an empty
    // array.
    juce::Array<juce::int64> findOggLinkStarts (juce::InputStream& in)
    {
        juce::Array<juce::int64> starts;

        for (const auto& link : walkOggLinks (in))
            starts.add (link.start);

        return starts;
    }

    UnreadableContent describeUnreadableContent (juce::InputStream& in)
    {
        // The furthest signature test ends at byte 12, so 16 bytes are enough.
        const auto head = readBytes (in, 0, 16);

        // The comparison is case-sensitive, so this lower-case tag does not clash with the "RIFF"
        // test below.
        if (startsWith (head, 0, "riff\x2e\x91\xcf\x11", 8))
            return { "a Sony Wave64 (W64) file" };

        if (startsWith (head, 0, "caff"))
            return { "a Core Audio (CAF) file" };

        if (startsWith (head, 0, ".snd"))
            return { "a Sun/NeXT (AU) file" };

        if ((startsWith (head, 0, "RIFF") || startsWith (head, 0, "RF64") || startsWith (head, 0, "BW64")) && startsWith (head, 8, "WAVE"))
        {
            UnreadableContent content { describeWav (in) };

            // GSM 6.10 in WAV: blocks of 65 bytes, 320 samples each.
            if (findChunk (in, "fmt ", false) >= 16 && (juce::uint16) in.readShort() == 0x0031)
                if (const auto dataBytes = findChunk (in, "data", false); dataBytes >= 0 && dataBytes % 65 != 0)
                    content.frameLimit = dataBytes / 65 * 320;

            // With 1000 data bytes, 15 whole blocks fit, so frameLimit is 15 * 320 = 4800.
            // Dividing first drops the partial block. Data that is an exact multiple of 65 bytes
            // sets no limit here.
            return content;
        }

        if (startsWith (head, 0, "FORM") && startsWith (head, 8, "AIFC"))
            return { describeAifc (in) };

        if (startsWith (head, 0, "OggS"))
            return describeOgg (in);

        return {};
    }
} // namespace vyx::host
