// Damaged audio files through `vyx-host render`: each either renders what it really holds or
// fails with exit code 4 and one line naming the file and the fault, never a crash, a hang or a
// partial output file.

#include "HostTestHelpers.h"
#include "LibsndfileFiles.h"

#include <unistd.h>

namespace hosttest
{
    namespace
    {
        // A frame is 4 bytes, so the sample data takes 17,640 bytes and the plain WAV, with its
        // 44-byte header, 17,684.
        constexpr int frames = 4410; // 0.1 s at 44.1 kHz, stereo 16-bit

        /** A sine on both channels, as 16-bit little- or big-endian samples. */
        juce::MemoryBlock makeSamples (bool bigEndian)
        {
            juce::MemoryOutputStream out;

            for (int i = 0; i < frames; ++i)
            {
                // 441 Hz at 44,100 Hz repeats every 100 frames. The peak of 8000 stays well inside
                // the 16-bit range, so the cast cannot overflow.
                const auto value = (short) (8000.0 * std::sin (juce::MathConstants<double>::twoPi * 441.0 * i / 44100.0));

                // JUCE's `writeShort` writes little-endian whatever the machine, so the bytes do
                // not depend on where the tests run.
                for (int ch = 0; ch < 2; ++ch)
                    bigEndian ? out.writeShortBigEndian (value) : out.writeShort (value);
            }

            return out.getMemoryBlock();
        }

        /** A plain 16-bit stereo WAV, laid out as the offsets below say. */
        juce::MemoryBlock makeWav()
        {
            const auto data = makeSamples (false);
            juce::MemoryOutputStream out;
            out.write ("RIFF", 4);
            // The RIFF size leaves out its own 8 bytes of tag and size: 44 - 8 = 36 bytes of
            // header plus the samples, 17,676 in all.
            out.writeInt ((int) (36 + data.getSize()));
            out.write ("WAVEfmt ", 8);
            // The length of the format chunk's body, the six fields that follow: 2 + 2 + 4 + 4 + 2
            // + 2 = 16 bytes.
            out.writeInt (16);
            out.writeShort (1); // integer PCM
            out.writeShort (2);
            out.writeInt (44100);
            // Bytes per second: 44,100 frames of 4 bytes, two channels of two bytes each.
            out.writeInt (44100 * 4);
            out.writeShort (4);
            out.writeShort (16);
            out.write ("data", 4);
            out.writeInt ((int) data.getSize());
            out << data;
            return out.getMemoryBlock();
        }

        namespace wav
        {
            // Byte positions from the start of the file, with the samples at 12 (RIFF header) + 24
            // (format chunk) + 8 (the data chunk's tag and size) = 44. The damages write at these
            // positions without looking at what is there, so a change to the layout in `makeWav`
            // has to be made here too.
            constexpr size_t fmtSize = 16, formatTag = 20, channels = 22, sampleRate = 24, byteRate = 28, bitsPerSample = 34, dataTag = 36, dataSize = 40, data = 44;
        }

        /** A plain 16-bit stereo AIFF, laid out as the offsets below say. */
        juce::MemoryBlock makeAiff()
        {
            const auto data = makeSamples (true);
            juce::MemoryOutputStream out;
            out.write ("FORM", 4);
            // As in RIFF, the size leaves out the first 8 bytes: the header is 54 bytes long, and
            // 54 - 8 = 46.
            out.writeIntBigEndian ((int) (46 + data.getSize()));
            out.write ("AIFFCOMM", 8);
            // The common chunk's body: channels 2, frames 4, bits 2 and the sample rate 10 bytes,
            // 18 together.
            out.writeIntBigEndian (18);
            out.writeShortBigEndian (2);
            out.writeIntBigEndian (frames);
            out.writeShortBigEndian (16);
            const unsigned char rate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 }; // 80-bit extended
            out.write (rate44100, sizeof (rate44100));
            out.write ("SSND", 4);
            // The sound chunk's size also counts the two 4-byte fields, offset and block size,
            // that stand before the samples; hence the 8.
            out.writeIntBigEndian ((int) (8 + data.getSize()));
            out.writeIntBigEndian (0);
            out.writeIntBigEndian (0);
            out << data;
            return out.getMemoryBlock();
        }

        namespace aiff
        {
            // Positions in `makeAiff`'s file. The sound chunk starts at 12 (FORM header) + 8 + 18
            // (common chunk) = 38, which is where the case with the category chunk inserts it.
            constexpr size_t commSize = 16, channels = 20, numFrames = 22, bitsPerSample = 26, sampleRate = 28, soundChunk = 38, ssndSize = 42;
        }

        /** The plain WAV as RF64: its sizes in a ds64 chunk, the RIFF and data sizes 2^32-1. */
        juce::MemoryBlock makeRf64()
        {
            const auto wav = makeWav();
            // The local `wav` does not hide the namespace of that name: before `::` the compiler
            // looks for namespaces and types, not for variables.
            const auto dataSize = (juce::uint64) wav.getSize() - wav::data;
            juce::MemoryOutputStream out;
            out.write ("RF64", 4);
            out.writeInt (-1);
            out.write ("WAVEds64", 8);
            out.writeInt (28);
            // The ds64 chunk adds 8 + 28 = 36 bytes to the plain file, and the size leaves out the
            // first 8: 17,684 + 36 - 8 = 17,712.
            out.writeInt64 ((juce::int64) wav.getSize() + 36 - 8); // RIFF size
            out.writeInt64 ((juce::int64) dataSize);
            out.writeInt64 (frames); // sample count
            out.writeInt (0); // table length
            // Copies 28 bytes from position 12: the 24 of the format chunk and the 4 of the "data"
            // tag. It stops before the size field, which has to be replaced.
            out.write (wav.begin() + 12, wav::dataSize - 12); // the format chunk and the data tag
            // All bits set, 2^32-1, tells a reader to take the size from the ds64 chunk instead.
            out.writeInt (-1);
            out.write (wav.begin() + wav::data, dataSize);
            return out.getMemoryBlock();
        }

        namespace rf64
        {
            // The ds64 body starts at byte 20, and the 8-byte RIFF size comes first in it, so the
            // data size is at 28.
            constexpr size_t dataSize = 28;
        }

        /** The plain WAV, its format chunk WAVE_FORMAT_EXTENSIBLE with the channel mask that says
            "all speakers" (bit 31). */
        juce::MemoryBlock makeExtensibleWav()
        {
            const auto wav = makeWav();
            juce::MemoryOutputStream out;
            out.write ("RIFF", 4);
            // The format chunk grows from 16 to 40 bytes, so the RIFF size grows by 24.
            out.writeInt ((int) wav.getSize() - 8 + 24);
            out.write ("WAVEfmt ", 8);
            out.writeInt (40);
            out.writeShort ((short) 0xfffe);
            // The 14 bytes from the channel count to the bits per sample are the same in both
            // kinds of format chunk; only the format tag before them differs.
            out.write (wav.begin() + 22, 14); // channels, rates, block size, bits
            // The length of the extension that follows: valid bits 2, channel mask 4 and the 16
            // bytes below, 22 together.
            out.writeShort (22);
            out.writeShort (16); // valid bits
            out.writeInt ((int) 0x80000000); // channel mask
            const juce::uint8 pcm[16] = { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
            out.write (pcm, sizeof (pcm));
            // Everything from the data tag on is copied unchanged, so this file must render the
            // same number of frames as the plain one.
            out.write (wav.begin() + wav::dataTag, wav.getSize() - wav::dataTag);
            return out.getMemoryBlock();
        }

        /** 3 s of a tone encoded by `lame -t -V 4`: a variable bit rate and no Xing frame, so
            that its length can only be guessed from the file's size and its first frame until
            the decoder reaches its end, after 116 frames of 1152 samples. */
        juce::MemoryBlock makeUntaggedVbrMp3()
        {
            juce::MemoryBlock block;
            // If the file cannot be loaded, the block stays empty. The case then fails, as an
            // empty input cannot give the 116 * 1152 = 133,632 frames it expects.
            juce::File (VYX_TEST_DATA).getChildFile ("vbr-without-xing-frame.mp3").loadFileAsData (block);
            return block;
        }

        /** A 16-bit stereo FLAC written by libsndfile; its stream header sits at the offsets below. */
        juce::MemoryBlock makeFlac()
        {
            Audio audio;
            audio.sampleRate = 44100.0;
            audio.buffer.setSize (2, frames);

            for (int i = 0; i < frames; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    audio.buffer.setSample (ch, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 441.0 * i / 44100.0));

            // The encoder writes to a file, so the bytes take a detour over the disk. They are
            // read back before this object deletes the file.
            const juce::TemporaryFile file (".flac");
            juce::MemoryBlock block;

            if (writeWithLibsndfile (file.getFile(), audio, SF_FORMAT_FLAC | SF_FORMAT_PCM_16))
                file.getFile().loadFileAsData (block);

            return block;
        }

        namespace flac
        {
            // In the stream header: 20 bits of sample rate, 3 of channels - 1, 5 of bits - 1, then
            // 36 bits of total samples, from byte 18.
            constexpr size_t sampleRate = 18, totalSamples = 21;
        }

        //==============================================================================
        using Damage = std::function<void (juce::MemoryBlock&)>;

        /** Writes a 16- or 32-bit field in the byte order of the format. */
        template<typename Int>
        Damage setField (size_t offset, Int value, bool bigEndian)
        {
            // The values are captured by copy: a damage is built while the table of cases is, and
            // applied later to whichever block it is given.
            return [=] (juce::MemoryBlock& b)
            {
                const auto stored = bigEndian ? juce::ByteOrder::swapIfLittleEndian (value) : juce::ByteOrder::swapIfBigEndian (value);
                // `memcpy`, since a field may lie at an address that does not suit its type.
                // Nothing compares the offset with the block's size, so the whole field must lie
                // inside the file the damage is used on.
                std::memcpy (b.begin() + offset, &stored, sizeof (stored));
            };
        }

        // These four wrappers fix the width of the field. Called directly with a plain number such
        // as 9, `setField` would take it for an int and write four bytes over a 2-byte field and
        // its neighbour.
        Damage setLittle32 (size_t offset, juce::uint32 value)
        {
            return setField (offset, value, false);
        }
        Damage setLittle16 (size_t offset, juce::uint16 value)
        {
            return setField (offset, value, false);
        }
        Damage setBig32 (size_t offset, juce::uint32 value)
        {
            return setField (offset, value, true);
        }
        Damage setBig16 (size_t offset, juce::uint16 value)
        {
            return setField (offset, value, true);
        }

        // For what is no 16- or 32-bit number: tags, 8- and 10-byte fields, and FLAC's packed
        // bits. FLAC's total of samples begins in the middle of its first byte, after the last
        // four bits of the sample size, so those bits must be repeated in the new bytes.
        Damage setBytes (size_t offset, std::vector<juce::uint8> bytes)
        {
            return [=] (juce::MemoryBlock& b)
            { std::memcpy (b.begin() + offset, bytes.data(), bytes.size()); };
        }

        /** Puts a chunk into a WAV or AIFF file at `offset` (at the end if past it), the RIFF or
            FORM size grown to match, a pad byte after an odd length only if `pad`. */
        Damage addChunk (size_t offset, const char* id, juce::MemoryBlock body, juce::uint32 size, bool bigEndian, bool pad = true)
        {
            // `size` is what the chunk claims and `body` what it holds, so the two can disagree:
            // the LIST case claims 1000 bytes and has 16. `id` is kept as a pointer and has to
            // outlive the damage, as a literal of four characters does.
            return [=] (juce::MemoryBlock& b)
            {
                juce::MemoryOutputStream chunk;
                chunk.write (id, 4);
                bigEndian ? chunk.writeIntBigEndian ((int) size) : chunk.writeInt ((int) size);
                chunk << body;

                // Chunks start at even positions, so an odd body is followed by one byte that the
                // chunk's own size does not count. The FORM or RIFF size below does count it.
                if (pad && (body.getSize() & 1) != 0)
                    chunk.writeByte (0);

                // `insert` moves the rest of the file back. Limiting the offset lets SIZE_MAX
                // stand for the end of the file, whatever its length.
                b.insert (chunk.getData(), chunk.getDataSize(), juce::jmin (offset, b.getSize()));
                // Taken after the insertion, so the outer size is right and the added chunk is the
                // one thing the reader can trip over. With the LIST chunk the file has 17,684 + 8
                // + 16 = 17,708 bytes, and the size says 17,700.
                const auto formSize = (juce::uint32) b.getSize() - 8;
                setField (4, formSize, bigEndian) (b);
            };
        }

        // Appends the chunk at the end, after the samples. Without a `size` it claims the length
        // it really has.
        Damage addWavChunk (const char* id, juce::MemoryBlock body, std::optional<juce::uint32> size = {})
        {
            return addChunk (SIZE_MAX, id, body, size.value_or ((juce::uint32) body.getSize()), false);
        }

        juce::MemoryBlock bytes (const std::string& text)
        {
            // Takes the length from the string, so a body may contain null bytes if its string was
            // built with an explicit length, as the LIST and category bodies are.
            return { text.data(), text.size() };
        }

        /** An iXML chunk of elements nested `depth` deep, which a recursive parser follows down. */
        juce::MemoryBlock nestedXml (int depth)
        {
            // The elements are opened and never closed. A depth of 100,000 gives 300,000 bytes, an
            // even length that needs no pad byte, and the case still expects the audio to render
            // in full.
            std::string xml;

            for (int i = 0; i < depth; ++i)
                xml += "<a>";

            return bytes (xml);
        }

        Damage cutTo (size_t size)
        {
            // Shortens and never lengthens: a size beyond the end leaves the block as it is, where
            // `setSize` alone would make it longer.
            return [=] (juce::MemoryBlock& b)
            { b.setSize (juce::jmin (size, b.getSize())); };
        }

        /** A header alone (44 bytes) whose rate fields overflow what the WAV reader divides:
            the sample rate 2^32-1 is -1 as an int, the byte rate 2^31 is INT_MIN. */
        Damage overflowingRates()
        {
            return [] (juce::MemoryBlock& b)
            {
                // Each damage is made and applied on the spot. The three fields lie before byte
                // 44, so the cut at the end leaves them in place and removes just the samples.
                setLittle32 (wav::sampleRate, 0xffffffff) (b);
                setLittle32 (wav::byteRate, 0x80000000) (b);
                setLittle16 (wav::bitsPerSample, 65) (b);
                cutTo (wav::data) (b);
            };
        }

        struct Case
        {
            const char* name;
            const char* extension;
            // A function, not a block, so that each case starts from fresh bytes that no earlier
            // damage has touched.
            juce::MemoryBlock (*make)();
            // Empty for a file that stays as it was made.
            Damage damage;
            int exitCode;
            const char* message; // in the one line of a failure
            // Compared only when the expected exit code is 0, so the cases that fail leave it at
            // its default.
            int framesRendered = 0; // of a render
        };

        //==============================================================================
        TEST (DamagedFiles, HandMadeHeadersRenderOrFailClearlyAndWriteNothing)
        {
            constexpr int cannotRead = 4;
            // 17,684. The case that claims one frame too many sets its data size to 17,684 - 44 +
            // 4 = 17,644, against the 17,640 bytes present: the smallest excess of a whole frame.
            const auto fileSize = (juce::uint32) makeWav().getSize();

            const Case cases[] = {
                { "intact WAV", ".wav", makeWav, {}, 0, "", frames },
                { "WAV: 0 channels", ".wav", makeWav, setLittle16 (wav::channels, 0), cannotRead, "not a WAV" },
                { "WAV: 9 channels", ".wav", makeWav, setLittle16 (wav::channels, 9), cannotRead, "9 channels; it reads 1 to 8" },
                { "WAV: 57,346 channels", ".wav", makeWav, setLittle16 (wav::channels, 57346), cannotRead, "channels; it reads 1 to 8" },
                { "WAV: 65,535 channels", ".wav", makeWav, setLittle16 (wav::channels, 65535), cannotRead, "channels" },
                { "WAV: sample rate 0", ".wav", makeWav, setLittle32 (wav::sampleRate, 0), cannotRead, "cannot read audio file" },
                { "WAV: sample rate 1 kHz", ".wav", makeWav, setLittle32 (wav::sampleRate, 1000), cannotRead, "a sample rate of 1000 Hz" },
                { "WAV: sample rate 2^32-1", ".wav", makeWav, setLittle32 (wav::sampleRate, 0xffffffff), cannotRead, "cannot read audio file" },
                { "WAV: 0 bits per sample", ".wav", makeWav, setLittle16 (wav::bitsPerSample, 0), cannotRead, "cannot read audio file" },
                { "WAV: 44 bytes, rate 2^32-1, byte rate 2^31, 65 bits per sample", ".wav", makeWav, overflowingRates(), cannotRead, "cannot read audio file" },
                { "WAV: 12 bits per sample", ".wav", makeWav, setLittle16 (wav::bitsPerSample, 12), cannotRead, "12 bits per sample; it reads 8, 16, 24 and 32" },
                { "WAV: 16-bit floating point", ".wav", makeWav, setLittle16 (wav::formatTag, 3), cannotRead, "16-bit floating point audio in a WAV file that it cannot read: " },
                { "WAV: a LIST chunk that runs past the file's end", ".wav", makeWav, addWavChunk ("LIST", bytes (std::string ("adtlnote\4\0\0\0\1\0\0\0", 16)), 1000), 0, "", frames },
                { "WAV: iXML nested 100,000 deep", ".wav", makeWav, addWavChunk ("iXML", nestedXml (100000)), 0, "", frames },
                { "WAV: extensible, the channel mask of all speakers", ".wav", makeExtensibleWav, {}, 0, "", frames },
                { "RF64", ".wav", makeRf64, {}, 0, "", frames },
                { "RF64: data size 2^63-1", ".wav", makeRf64, setBytes (rf64::dataSize, { 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f }), cannotRead, "the file holds" },
                { "WAV: data size 2^32-1", ".wav", makeWav, setLittle32 (wav::dataSize, 0xffffffff), cannotRead, "the file holds" },
                { "WAV: data one frame beyond the file", ".wav", makeWav, setLittle32 (wav::dataSize, fileSize - (juce::uint32) wav::data + 4), cannotRead, "the file holds" },
                { "WAV: data size 0", ".wav", makeWav, setLittle32 (wav::dataSize, 0), cannotRead, "holds no audio" },
                { "WAV: cut inside the data", ".wav", makeWav, cutTo (wav::data + 1000), cannotRead, "the file holds" },
                { "WAV: format chunk points past the end", ".wav", makeWav, setLittle32 (wav::fmtSize, 0x7ffffff0), cannotRead, "cannot read audio file" },
                { "WAV: format chunk overlaps the data chunk", ".wav", makeWav, setLittle32 (wav::fmtSize, 40), cannotRead, "cannot read audio file" },
                { "WAV: no data chunk", ".wav", makeWav, setBytes (wav::dataTag, { 'j', 'u', 'n', 'k' }), cannotRead, "cannot read audio file" },
                { "WAV: cut inside the header", ".wav", makeWav, cutTo (30), cannotRead, "not a WAV" },
                { "empty file", ".wav", makeWav, cutTo (0), cannotRead, "not a WAV" },
                { "WAV named .flac", ".flac", makeWav, {}, 0, "", frames },
                { "intact AIFF", ".aiff", makeAiff, {}, 0, "", frames },
                { "AIFF: 50,946 channels", ".aiff", makeAiff, setBig16 (aiff::channels, 50946), cannotRead, "channels" },
                { "AIFF: 0 channels", ".aiff", makeAiff, setBig16 (aiff::channels, 0), cannotRead, "cannot read audio file" },
                { "AIFF: 2^31-1 frames", ".aiff", makeAiff, setBig32 (aiff::numFrames, 0x7fffffff), cannotRead, "the file holds" },
                { "AIFF: sound chunk cut short", ".aiff", makeAiff, cutTo (1000), cannotRead, "the file holds" },
                { "AIFF: a negative frame count", ".aiff", makeAiff, setBig32 (aiff::numFrames, 0x80000000), cannotRead, "cannot read audio file" },
                { "AIFF: sound chunk points past the end", ".aiff", makeAiff, setBig32 (aiff::ssndSize, 0x7ffffff0), 0, "", frames },
                { "AIFF: common chunk points past the end", ".aiff", makeAiff, setBig32 (aiff::commSize, 0x7ffffff0), cannotRead, "cannot read audio file" },
                { "AIFF: sample rate 0", ".aiff", makeAiff, setBytes (aiff::sampleRate, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }), cannotRead, "cannot read audio file" },
                { "AIFF: sample rate beyond any number", ".aiff", makeAiff, setBytes (aiff::sampleRate, { 0x7f, 0xff, 0x80, 0, 0, 0, 0, 0, 0, 0 }), cannotRead, "cannot read audio file" },
                { "AIFF: cut inside the header", ".aiff", makeAiff, cutTo (40), cannotRead, "cannot read audio file" },
                { "AIFF: 12 bits per sample", ".aiff", makeAiff, setBig16 (aiff::bitsPerSample, 12), cannotRead, "12 bits per sample" },
                { "AIFF: the FORM size ends before the sound chunk", ".aiff", makeAiff, setBig32 (4, 30), cannotRead, "cannot read audio file" },
                { "AIFF: a category chunk of two bytes", ".aiff", makeAiff, addChunk (aiff::soundChunk, "cate", bytes (std::string ("\0\0\0\0Ab", 6)), 6, true), 0, "", frames },
                { "intact FLAC", ".flac", makeFlac, {}, 0, "", frames },
                { "FLAC: claims 2^36-1 samples", ".flac", makeFlac, setBytes (flac::totalSamples, { 0xff, 0xff, 0xff, 0xff, 0xff }), 0, "", frames },
                { "FLAC: claims 2^32 samples", ".flac", makeFlac, setBytes (flac::totalSamples, { 0xf1, 0x00, 0x00, 0x00, 0x00 }), 0, "", frames },
                { "FLAC: sample rate 1 Hz", ".flac", makeFlac, setBytes (flac::sampleRate, { 0x00, 0x00, 0x12 }), cannotRead, "cannot read audio file" },
                { "FLAC: cut inside the stream header", ".flac", makeFlac, cutTo (20), cannotRead, "cannot read audio file" },
                { "FLAC: cut before the first frame", ".flac", makeFlac, cutTo (60), cannotRead, "holds no audio" },
                { "MP3: a variable bit rate without a Xing frame", ".mp3", makeUntaggedVbrMp3, {}, 0, "", 116 * 1152 },
            };

            const juce::TemporaryFile temporary;
            const auto folder = temporary.getFile();
            ASSERT_TRUE (folder.createDirectory());

            for (const auto& c : cases)
            {
                SCOPED_TRACE (c.name);
                // Emptied before each case, so that the count of files at the end sees this case's
                // leftovers and no others.
                folder.deleteRecursively();
                folder.createDirectory();

                auto bytes = c.make();

                // An empty `std::function` throws when it is called, so the intact files have to
                // skip this.
                if (c.damage != nullptr)
                    c.damage (bytes);

                const auto input = folder.getChildFile (juce::String ("in") + c.extension);
                const auto output = folder.getChildFile ("out.wav");
                // `replaceWithData` deletes the file when it is given no bytes, so the empty input
                // has to be created in another way; otherwise the case would test a missing file.
                ASSERT_TRUE (bytes.isEmpty() ? input.create().wasOk() : input.replaceWithData (bytes.getData(), bytes.getSize()));

                const auto result = runHost ({ "render", bundle().getFullPathName(), input.getFullPathName(), output.getFullPathName() });
                EXPECT_EQ (result.exitCode, c.exitCode) << result.output;

                if (c.exitCode == 0)
                {
                    // Every case runs, so that one failure does not hide the next.
                    const auto rendered = readAudioFile (output);
                    EXPECT_TRUE (rendered.wasOk()) << rendered.getErrorMessage();
                    // `rendered` has a value only if the reading succeeded. The -1 stands in for
                    // it otherwise and equals no expected frame count, so the check fails without
                    // touching a missing value.
                    EXPECT_EQ (rendered.wasOk() ? rendered->buffer.getNumSamples() : -1, c.framesRendered);
                    continue;
                }

                EXPECT_TRUE (result.output.contains (c.message)) << result.output;
                EXPECT_TRUE (result.output.contains (input.getFullPathName())) << result.output;
                // The final line break is trimmed away first, so a single message counts as one
                // line, and a second line from a library or a reader makes it two.
                EXPECT_EQ (juce::StringArray::fromLines (result.output.trim()).size(), 1) << result.output;
                // Counts folders as well as files. The input is the one entry allowed; a partial
                // out.wav or a temporary file beside it would make two.
                EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1)
                    << "nothing written beside the input";
            }
        }

        /** Inputs that once crashed, hung or read out of bounds (found by fuzzing the readers),
            kept in tests/host/data/damaged/, named for the fault. Under the sanitizers a report
            fails the run. */
        TEST (DamagedFiles, InputsThatOnceFailedRenderOrAreRefused)
        {
            // Whatever lies in this folder becomes a case, so a new input needs no change to the
            // code.
            const auto fixtures = juce::File (VYX_TEST_DATA).getChildFile ("damaged").findChildFiles (juce::File::findFiles, false);
            // Without this a missing or empty folder would give a loop that runs zero times and a
            // test that passes.
            ASSERT_FALSE (fixtures.isEmpty());

            const juce::TemporaryFile output (".wav");

            for (const auto& fixture : fixtures)
            {
                SCOPED_TRACE (fixture.getFileName());
                const auto result = runHost ({ "render", bundle().getFullPathName(), fixture.getFullPathName(), output.getFile().getFullPathName() });
                // Both ends are fine here, as the inputs differ in how much of them can be read.
                // What counts is that the host ended by itself with one of its own codes.
                EXPECT_TRUE (result.exitCode == 0 || result.exitCode == 4) << result.output;

                if (result.exitCode == 4)
                {
                    EXPECT_EQ (juce::StringArray::fromLines (result.output.trim()).size(), 1) << result.output;
                    EXPECT_FALSE (output.getFile().exists());
                }

                // The output path is shared by all the inputs. Left in place, a successful render
                // would make the next refused input look as if it had written a file.
                output.getFile().deleteFile();
            }
        }

        /** The first page of an Ogg stream, its one packet `packet` (the checksum left 0). */
        juce::MemoryBlock makeOggPage (const juce::MemoryBlock& packet)
        {
            juce::MemoryOutputStream out;
            // Written with its length, because the text contains a null byte at which a string
            // function would stop.
            out.write ("OggS\0\x02", 6); // version 0, the stream's first page
            out.writeInt64 (0);
            out.writeInt (0x1234); // serial number
            out.writeInt (0); // page number
            out.writeInt (0); // checksum
            // The page has one segment, and its length follows in a single byte. A length of 255
            // would mean that the packet goes on in another segment, so `packet` must be shorter
            // than that; the ones used here have 19 and 13 bytes.
            out.writeByte (1);
            out.writeByte ((char) packet.getSize());
            out << packet;
            return out.getMemoryBlock();
        }

        juce::MemoryBlock bytesOf (const char* text, size_t size)
        {
            // The length is passed by hand because the headers contain null bytes. It must not
            // exceed the literal's own length, so the two have to be changed together.
            return { text, size };
        }

        TEST (DamagedFiles, WhatItCannotReadIsNamed)
        {
            // Files in the formats libsndfile reads (tests/host/FileFormatTests.cpp), cut short
            // after their first header: what the file is found to be, and libsndfile's words.
            const struct
            {
                const char* name;
                juce::MemoryBlock bytes;
                // Ends with the colon, after which come libsndfile's own words. The test leaves
                // those open, so another wording there does not break it.
                const char* message;
            } cases[] = {
                { "W64", bytesOf ("riff\x2e\x91\xcf\x11\xa5\xd6\x28\xdb\x04\xc1\0\0wave", 20), "(a Sony Wave64 (W64) file that it cannot read: " },
                { "CAF", bytesOf ("caff\0\x01\0\0desc", 12), "(a Core Audio (CAF) file that it cannot read: " },
                { "Ogg Opus", makeOggPage (bytesOf ("OpusHead\x01\x02\x38\x01\x80\xbb\0\0\0\0\0", 19)), "(an Ogg Opus stream that it cannot read: " },
                { "Ogg FLAC", makeOggPage (bytesOf ("\177FLAC\001\0\0\001fLaC", 13)), "(an Ogg FLAC stream that it cannot read: " },
            };

            const juce::TemporaryFile temporary;
            const auto folder = temporary.getFile();
            ASSERT_TRUE (folder.createDirectory());

            for (const auto& c : cases)
            {
                SCOPED_TRACE (c.name);
                // The name has no extension, so the format in the message can have come only from
                // the bytes themselves.
                const auto input = folder.getChildFile ("in");
                const auto output = folder.getChildFile ("out.wav");
                ASSERT_TRUE (input.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

                const auto result = runHost ({ "render", bundle().getFullPathName(), input.getFullPathName(), output.getFullPathName() });
                EXPECT_EQ (result.exitCode, 4) << result.output;
                EXPECT_TRUE (result.output.contains (c.message)) << result.output;
                EXPECT_FALSE (output.exists());
            }
        }

        TEST (DamagedFiles, WhatIsNoReadableFileFailsClearly)
        {
            const juce::TemporaryFile temporary;
            const auto folder = temporary.getFile();
            ASSERT_TRUE (folder.createDirectory());
            ::chmod (folder.getFullPathName().toRawUTF8(), 0777);
            // Holds a sound WAV, so that nothing but its permissions can stop the render.
            const auto unreadable = folder.getChildFile ("unreadable.wav");
            const auto wavBytes = makeWav();
            ASSERT_TRUE (unreadable.replaceWithData (wavBytes.getData(), wavBytes.getSize()));
            ::chmod (unreadable.getFullPathName().toRawUTF8(), 0);
            const auto locked = folder.getChildFile ("locked");
            ASSERT_TRUE (locked.createDirectory());
            // Written before the folder is closed below, as afterwards an ordinary user could not
            // put it there. The file itself stays readable: it is the way to it that is blocked.
            ASSERT_TRUE (locked.getChildFile ("in.wav").replaceWithData (wavBytes.getData(), wavBytes.getSize()));

            // A folder no one but root may enter (its owner neither), opened again for the clean-up.
            struct Locked
            {
                // The path is kept as a plain string, ready for the `chmod` call in the
                // destructor.
                explicit Locked (const juce::File& f)
                    : path (f.getFullPathName().toStdString())
                {
                    ::chmod (path.c_str(), 0);
                }

                // Also runs when an ASSERT leaves the test early. As `lockedFolder` is declared
                // after `temporary`, it is destroyed first, so the folder can be entered again by
                // the time `temporary` goes.
                ~Locked()
                {
                    ::chmod (path.c_str(), 0700);
                }

                std::string path;
            } lockedFolder (locked);

            struct Input
            {
                juce::File file;
                bool asAnotherUser; // a superuser reads any file: as nobody
                int exitCode; // 3 for a missing path, as for a missing bundle
                const char* message;
            };

            const Input inputs[] = { { folder, false, 4, "a folder, not a file" },
                                     { folder.getChildFile ("missing.wav"), false, 3, "no such file" },
                                     { unreadable, true, 4, "(Permission denied): " },
                                     { locked.getChildFile ("in.wav"), true, 4, "(Permission denied): " } };

            for (const auto& in : inputs)
            {
                SCOPED_TRACE (in.file.getFullPathName());
                const auto output = folder.getChildFile ("out.wav");
                // Words to put in front of the command, empty for the two inputs whose failure
                // does not depend on who runs the host.
                const auto prefix = in.asAnotherUser ? asAnotherUser() : juce::StringArray();
                const auto result = runHost ({ "render", bundle().getFullPathName(), in.file.getFullPathName(), output.getFullPathName() }, prefix);
                EXPECT_EQ (result.exitCode, in.exitCode) << result.output;
                EXPECT_TRUE (result.output.contains (in.message)) << result.output;
                // Drops the last line break and then looks for another: "a\n" becomes "a" and
                // passes, "a\nb\n" becomes "a\nb" and fails.
                EXPECT_EQ (result.output.upToLastOccurrenceOf ("\n", false, false).containsChar ('\n'), false) << "one line";
                EXPECT_FALSE (output.exists());
            }
        }
    } // namespace
} // namespace hosttest
