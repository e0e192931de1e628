#include "AudioFiles.h"
#include "AudioFileContent.h"
#include "Numbers.h"
#include "OutputFiles.h"
#include "SoundFiles.h"

#include <cerrno>
#include <cstring>

#if ! JUCE_WINDOWS
    #include <fcntl.h>
    #include <sys/stat.h>
#endif

namespace vyx::host
{
    namespace
    {
        /** The formats render writes: WAV stores floats, AIFF and FLAC whole numbers, of which 24
            bits is the most both take. */
        const OutputFormat writableFormats[] = {
            { OutputFormat::Container::wav, ".wav", "32-bit float WAV", 32 },
            { OutputFormat::Container::aiff, ".aif", "24-bit AIFF", 24 },
            { OutputFormat::Container::aiff, ".aiff", "24-bit AIFF", 24 },
            { OutputFormat::Container::flac, ".flac", "24-bit FLAC", 24 },
            { OutputFormat::Container::oggVorbis, ".ogg", "Ogg Vorbis", 0 },
            { OutputFormat::Container::oggOpus, ".opus", "Ogg Opus", 0 },
        };

        const OutputFormat* findWritableFormat (const juce::File& file)
        {
            for (const auto& f : writableFormats)
                if (getLastExtension (file).equalsIgnoreCase (f.extension))
                    return &f;

            return nullptr;
        }

        /** The formats whose headers the tool checks itself, known by their first bytes. */
        enum class Container
        {
            unknown,
            wav,
            aiff,
            flac,
            ogg,
            mp3
        };

        /** What the stream's first bytes mark it as, whatever its name; MP3 last, as it has no
            marker of its own beyond a tag or a frame's sync bits. The stream is left anywhere. */
        Container findContainer (juce::InputStream& stream)
        {
            juce::uint8 head[12] {};

            if (! stream.setPosition (0) || stream.read (head, sizeof (head)) < 4)
                return Container::unknown;

            const auto is = [&] (size_t offset, const char* tag)
            { return std::memcmp (head + offset, tag, std::strlen (tag)) == 0; };

            if ((is (0, "RIFF") || is (0, "RF64") || is (0, "BW64")) && is (8, "WAVE"))
                return Container::wav;

            if (is (0, "FORM") && (is (8, "AIFF") || is (8, "AIFC")))
                return Container::aiff;

            if (is (0, "fLaC"))
                return Container::flac;

            if (is (0, "OggS"))
                return Container::ogg;

            if (is (0, "ID3") || (head[0] == 0xff && (head[1] & 0xe0) == 0xe0))
                return Container::mp3;

            return Container::unknown;
        }

        /** "a, b or c" */
        juce::String joinWithOr (const juce::StringArray& items)
        {
            if (items.size() < 2)
                return items.joinIntoString ("");

            return items.joinIntoString (", ", 0, items.size() - 1) + " or " + items[items.size() - 1];
        }
    } // namespace

    juce::StringArray getWritableExtensions()
    {
        juce::StringArray extensions;

        for (const auto& f : writableFormats)
            extensions.add (f.extension);

        return extensions;
    }

    Expected<OutputFormat> findOutputFormat (const juce::File& file)
    {
        if (const auto* format = findWritableFormat (file))
            return *format;

        const auto extension = getLastExtension (file);
        const auto problem = extension.isEmpty() ? juce::String ("no extension names its format")
                                                 : "no writer for '" + extension + "' files";
        const auto choices = " (use " + joinWithOr (getWritableExtensions()) + ")";
        return Error::io ("cannot write " + file.getFullPathName() + ": " + problem + choices);
    }

    namespace
    {
        juce::String cannotRead (const juce::String& name, const juce::String& problem)
        {
            return "cannot read audio file (" + problem + "): " + name;
        }

        // Serves audio held in memory through the same interface as a file. It owns the audio, and
        // its position is an int because an AudioBuffer counts its frames in int.
        class MemoryInput final : public AudioInput
        {
        public:
            explicit MemoryInput (Audio a)
                : audio (std::move (a))
            {
            }

            int getNumChannels() const override
            {
                return audio.buffer.getNumChannels();
            }

            double getSampleRate() const override
            {
                return audio.sampleRate;
            }

            juce::int64 getLength() const override
            {
                return audio.buffer.getNumSamples();
            }

            Expected<int> readNext (juce::AudioBuffer<float>& buffer, int numSamples) override
            {
                // position never passes the end, so count shrinks to 0 there: 1000 frames asked
                // for in blocks of 512 come as 512, 488 and 0. The caller's buffer needs at least
                // as many channels as the audio and room for count frames.
                const auto count = juce::jmin (numSamples, audio.buffer.getNumSamples() - position);

                for (int ch = 0; ch < getNumChannels(); ++ch)
                    buffer.copyFrom (ch, 0, audio.buffer, ch, position, count);

                position += count;
                return count;
            }

        private:
            Audio audio;
            int position = 0;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MemoryInput)
        };

        juce::String describeRateRange()
        {
            return juce::String (minFileSampleRate) + " to " + juce::String (maxFileSampleRate) + " Hz";
        }

        /** What the chunks of a WAV or AIFF file say, read by walking them, before a reader
            computes with any of it: the tool checks these itself where a reader is laxer. */
        struct ChunkWalk
        {
            juce::int64 sampleDataStart = -1; // -1: no sample data chunk
            juce::int64 sampleDataBytes = -1; // as the header gives it; -1: not given
            int numChannels = 0, bitsPerSample = 0;
            juce::String problem; // a field no reader may see
        };

        /** Finds where the samples start and how many bytes of them the header gives, the
            channels and bits per sample, and checks each WAV format chunk's sample rate. An AIFF
            file's chunks end where its FORM size says. */
        ChunkWalk walkChunks (juce::InputStream& in, bool isAiff)
        {
            ChunkWalk walk;

            if (! in.setPosition (0))
                return walk;

            char container[4];
            in.read (container, sizeof (container));
            const auto formSize = (juce::int64) (juce::uint32) (isAiff ? in.readIntBigEndian() : in.readInt());
            const auto end = isAiff ? juce::jmin (in.getTotalLength(), 8 + formSize) : in.getTotalLength();
            const auto isRf64 = std::memcmp (container, "RIFF", 4) != 0 && ! isAiff;
            juce::int64 rf64DataBytes = -1;
            juce::int64 aiffFrames = -1;

            if (! in.setPosition (12))
                return walk;

            for (int chunk = 0; chunk < 100000 && in.getPosition() + 8 <= end; ++chunk)
            {
                const auto start = in.getPosition();
                char id[4];
                in.read (id, sizeof (id));
                const auto size = (juce::int64) (juce::uint32) (isAiff ? in.readIntBigEndian() : in.readInt());
                const juce::String tag (id, sizeof (id));

                // Whatever size the chunk gives: a reader reads these fields all the same.
                if (! isAiff && tag == "fmt ")
                {
                    in.skipNextBytes (2); // format tag
                    walk.numChannels = (int) (juce::uint16) in.readShort();
                    const auto rate = (juce::uint32) in.readInt();
                    in.skipNextBytes (6); // byte rate, frame size
                    walk.bitsPerSample = (int) (juce::uint16) in.readShort();

                    if (rate < minFileSampleRate || rate > maxFileSampleRate)
                        walk.problem = "a sample rate of " + juce::String (rate) + " Hz; it reads " + describeRateRange();
                }

                if (! isAiff && tag == "ds64")
                {
                    in.skipNextBytes (8); // RIFF size
                    rf64DataBytes = in.readInt64();
                }

                if (isAiff && tag == "COMM")
                {
                    walk.numChannels = (int) (juce::uint16) in.readShortBigEndian();
                    aiffFrames = (juce::int64) (juce::uint32) in.readIntBigEndian();
                    walk.bitsPerSample = (int) (juce::uint16) in.readShortBigEndian();
                }

                if (walk.sampleDataStart < 0 && ! isAiff && tag == "data")
                {
                    walk.sampleDataStart = start + 8;
                    walk.sampleDataBytes = isRf64 && size == 0xffffffff ? rf64DataBytes : size;
                }

                if (walk.sampleDataStart < 0 && isAiff && tag == "SSND")
                    walk.sampleDataStart = start + 16 + (juce::int64) (juce::uint32) in.readIntBigEndian();

                if (! in.setPosition (start + 8 + size + (size & 1)))
                    break;
            }

            if (isAiff && aiffFrames >= 0)
                walk.sampleDataBytes = aiffFrames * walk.numChannels * ((walk.bitsPerSample + 7) / 8);

            return walk;
        }

        /** Checks what a WAV or AIFF header gives against the file's bytes. */
        Status checkUncompressed (const ChunkWalk& walk, juce::int64 totalBytes)
        {
            const auto bits = walk.bitsPerSample;

            // 12 or 20 bits would be read as the next whole byte's width, each sample shifted.
            if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
                return Error::io (juce::String (bits) + " bits per sample; it reads 8, 16, 24 and 32 (floating point at 32)");

            if (walk.sampleDataStart < 0 || walk.sampleDataStart >= totalBytes || walk.sampleDataBytes == 0)
                return Error::io ("holds no audio");

            const auto bytesPerFrame = (juce::int64) walk.numChannels * (bits / 8);
            const auto framesInFile = (totalBytes - walk.sampleDataStart) / bytesPerFrame;
            const auto framesInHeader = walk.sampleDataBytes < 0 ? framesInFile : walk.sampleDataBytes / bytesPerFrame;

            if (framesInHeader > framesInFile || walk.sampleDataBytes < -1)
                return Error::io ("its header gives " + juce::String (framesInHeader) + " frames; the file holds " + juce::String (framesInFile));

            return Status::ok();
        }

        /** A chained Ogg stream (links of one rate and channel count, one after another),
            each link opened by libsndfile in turn, as it reads only a stream's first link. */
        class ChainedInput final : public AudioInput
        {
        public:
            ChainedInput (std::unique_ptr<juce::InputStream> s, juce::Array<juce::int64> starts, std::unique_ptr<AudioInput> first)
                : source (std::move (s)), linkStarts (std::move (starts)), link (std::move (first))
            {
            }

            int getNumChannels() const override
            {
                return link->getNumChannels();
            }

            double getSampleRate() const override
            {
                return link->getSampleRate();
            }

            juce::int64 getLength() const override
            {
                return earlierLinks + link->getLength();
            }

            Expected<int> readNext (juce::AudioBuffer<float>& buffer, int numSamples) override
            {
                for (;;)
                {
                    const auto read = link->readNext (buffer, numSamples);

                    if (read.failed() || *read > 0 || linkIndex + 1 >= linkStarts.size())
                        return read;

                    earlierLinks += link->getLength();
                    const auto channels = link->getNumChannels();
                    link.reset(); // it reads the shared stream: closed before the next opens
                    ++linkIndex;

                    const auto start = linkStarts[linkIndex];
                    const auto end = linkIndex + 1 < linkStarts.size() ? linkStarts[linkIndex + 1] : source->getTotalLength();
                    auto opening = openSoundFile (std::make_unique<juce::SubregionStream> (source.get(), start, end - start, false));

                    if (opening.input == nullptr || opening.input->getNumChannels() != channels)
                        return Error::io ("link " + juce::String (linkIndex + 1) + " of the chain cannot be read: " + opening.problem);

                    link = std::move (opening.input);
                }
            }

        private:
            std::unique_ptr<juce::InputStream> source;
            juce::Array<juce::int64> linkStarts;
            std::unique_ptr<AudioInput> link;
            int linkIndex = 0;
            juce::int64 earlierLinks = 0;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainedInput)
        };

        /** Audio that ends after a given number of frames, or before at its own end. */
        class LimitedInput final : public AudioInput
        {
        public:
            LimitedInput (std::unique_ptr<AudioInput> s, juce::int64 frames)
                : source (std::move (s)), limit (frames)
            {
            }

            int getNumChannels() const override
            {
                return source->getNumChannels();
            }

            double getSampleRate() const override
            {
                return source->getSampleRate();
            }

            juce::int64 getLength() const override
            {
                return juce::jmin (limit, source->getLength());
            }

            Expected<int> readNext (juce::AudioBuffer<float>& buffer, int numSamples) override
            {
                const auto read = source->readNext (buffer, (int) juce::jmin ((juce::int64) numSamples, limit - position));

                if (read.wasOk())
                    position += *read;

                return read;
            }

        private:
            std::unique_ptr<AudioInput> source;
            const juce::int64 limit;
            juce::int64 position = 0;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimitedInput)
        };

        /** Whether anything follows a FLAC stream's metadata blocks (from its start). */
        bool holdsFlacFrames (juce::InputStream& in)
        {
            juce::int64 position = 4; // "fLaC"

            for (int block = 0; block < 1000 && in.setPosition (position); ++block)
            {
                const auto header = (juce::uint32) in.readIntBigEndian();
                position += 4 + (header & 0xffffff);

                if ((header & 0x80000000) != 0)
                    break; // the last block
            }

            return position < in.getTotalLength();
        }

        /** Audio read through libsndfile under the file's name: a stream that ends before its
            first frame holds no audio, and a read error names the file. */
        class NamedInput final : public AudioInput
        {
        public:
            NamedInput (const juce::String& n, std::unique_ptr<AudioInput> s)
                : name (n), source (std::move (s))
            {
            }

            int getNumChannels() const override
            {
                return source->getNumChannels();
            }

            double getSampleRate() const override
            {
                return source->getSampleRate();
            }

            juce::int64 getLength() const override
            {
                return source->getLength();
            }

            Expected<int> readNext (juce::AudioBuffer<float>& buffer, int numSamples) override
            {
                const auto read = source->readNext (buffer, numSamples);

                if (! anyRead && (read.failed() || *read == 0))
                    return Error::io (cannotRead (name, "holds no audio"));

                if (read.failed())
                    return Error::io (cannotRead (name, read.getErrorMessage()));

                anyRead = true;
                return read;
            }

        private:
            juce::String name;
            std::unique_ptr<AudioInput> source;
            bool anyRead = false;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NamedInput)
        };
    } // namespace

    namespace
    {
        /** What the tool takes of any file, checked on what libsndfile opened. */
        Expected<std::unique_ptr<AudioInput>> checkOpened (const juce::String& name, std::unique_ptr<AudioInput> input)
        {
            const auto numChannels = input->getNumChannels();

            if (numChannels < 1 || numChannels > maxFileChannels)
                return Error::io (cannotRead (name, juce::String (numChannels) + " channels; it reads 1 to " + juce::String (maxFileChannels)));

            if (! (input->getSampleRate() >= minFileSampleRate && input->getSampleRate() <= maxFileSampleRate))
                return Error::io (cannotRead (name, "a sample rate of " + juce::String (input->getSampleRate()) + " Hz; it reads " + describeRateRange()));

            return input;
        }
    } // namespace

    Expected<std::unique_ptr<AudioInput>> openAudioFile (const juce::File& file)
    {
        const auto name = file.getFullPathName();

        if (file.isDirectory())
            return Error::io (cannotRead (name, "a folder, not a file"));

#if ! JUCE_WINDOWS
        // A path through a folder the user may not enter is no missing file.
        if (struct stat info {}; stat (name.toRawUTF8(), &info) != 0 && errno != ENOENT && errno != ENOTDIR)
            return Error::io (cannotRead (name, juce::String (std::strerror (errno))));
#endif

        // A missing path, as a missing bundle is.
        if (! file.existsAsFile())
            return Error::plugin (cannotRead (name, "no such file"));

#if ! JUCE_WINDOWS
        // A pipe or a terminal (/dev/stdin) cannot be read twice, as the header checks do:
        // libsndfile reads it in one pass.
        if (struct stat info {}; stat (name.toRawUTF8(), &info) == 0 && ! S_ISREG (info.st_mode))
        {
            const auto descriptor = ::open (name.toRawUTF8(), O_RDONLY | O_CLOEXEC);

            if (descriptor < 0)
                return Error::io (cannotRead (name, juce::String (std::strerror (errno))));

            // libsndfile closes the descriptor, when it fails too.
            auto opening = openSoundFileOnPipe (descriptor);

            if (opening.input == nullptr)
                return Error::io (cannotRead (name, "a pipe or a device that holds no audio it reads: " + opening.problem));

            return checkOpened (name, std::move (opening.input));
        }
#endif

        auto stream = std::make_unique<juce::FileInputStream> (file);

        // The system's message on one line (Windows' end with a line break).
        if (stream->failedToOpen())
            return Error::io (cannotRead (name, stream->getStatus().getErrorMessage().trim().trimCharactersAtEnd (".")));

        return openAudioStream (std::move (stream), name);
    }

    Expected<std::unique_ptr<AudioInput>> openAudioStream (std::unique_ptr<juce::InputStream> stream, const juce::String& name)
    {
        const auto unknown = [&]
        { return Error::io (cannotRead (name, "not a WAV, AIFF, FLAC, Ogg-Vorbis or MP3 file, or its header is damaged")); };

        // What no reader renders right (a chain of links at several rates) is refused; the codecs
        // beyond plain WAV and AIFF, FLAC, Ogg Vorbis and MP3 are named in the messages.
        const auto content = describeUnreadableContent (*stream);

        if (content.refused)
            return Error::io (cannotRead (name, content.description));

        if (content.description.isNotEmpty())
        {
            auto opening = openSoundFile (std::move (stream));

            if (opening.input == nullptr)
                return Error::io (cannotRead (name, content.description + " that it cannot read: " + opening.problem));

            if (content.frameLimit >= 0)
                opening.input = std::make_unique<LimitedInput> (std::move (opening.input), content.frameLimit);

            return checkOpened (name, std::move (opening.input));
        }

        const auto container = findContainer (*stream);

        if (container == Container::unknown)
        {
            // Formats with no checks of the tool's own (AU, IRCAM, ...), by libsndfile's recognition.
            auto opening = openSoundFile (std::move (stream));
            return opening.input != nullptr ? checkOpened (name, std::move (opening.input)) : unknown();
        }

        const auto isWav = container == Container::wav;
        const auto isAiff = container == Container::aiff;
        const auto totalBytes = stream->getTotalLength();
        ChunkWalk walk;

        if (isWav || isAiff)
        {
            walk = walkChunks (*stream, isAiff);

            if (walk.problem.isNotEmpty())
                return Error::io (cannotRead (name, walk.problem));
        }

        // Every format through libsndfile, the headers checked here as well, and MP3 through
        // libmpg123, gapless: an MP3 file with a LAME tag comes out at its encoder's original
        // length, one without to the decoder's end.
        const auto isFlac = container == Container::flac;
        const auto flacHoldsFrames = isFlac && holdsFlacFrames (*stream);
        auto linkStarts = findOggLinkStarts (*stream);
        std::unique_ptr<juce::InputStream> chain;

        // Each link of a chain is opened on a part of the stream, the first one here.
        if (linkStarts.size() > 1)
        {
            chain = std::move (stream);
            stream = std::make_unique<juce::SubregionStream> (chain.get(), 0, linkStarts[1], false);
        }

        auto opening = container == Container::mp3 ? openMp3 (std::move (stream)) : openSoundFile (std::move (stream));

        if (opening.input != nullptr && chain != nullptr)
            opening.input = std::make_unique<ChainedInput> (std::move (chain), std::move (linkStarts), std::move (opening.input));

        if (opening.input == nullptr && walk.numChannels > maxFileChannels)
            return Error::io (cannotRead (name, juce::String (walk.numChannels) + " channels; it reads 1 to " + juce::String (maxFileChannels)));

        if (opening.input == nullptr)
            return isFlac && ! flacHoldsFrames ? Error::io (cannotRead (name, "holds no audio")) : unknown();

        auto checked = checkOpened (name, std::move (opening.input));

        if (checked.failed())
            return checked;

        // A compressed stream's length may be unknown until it is read (see NamedInput).
        if ((isWav || isAiff) && (*checked)->getLength() <= 0)
            return Error::io (cannotRead (name, "holds no audio"));

        if (isWav || isAiff)
            if (auto uncompressed = checkUncompressed (walk, totalBytes); uncompressed.failed())
                return Error::io (cannotRead (name, uncompressed.getErrorMessage()));

        return std::unique_ptr<AudioInput> (std::make_unique<NamedInput> (name, std::move (*checked)));
    }

    std::unique_ptr<AudioInput> makeInput (Audio audio)
    {
        return std::make_unique<MemoryInput> (std::move (audio));
    }

    // Reads block by block until the source returns 0 and grows the buffer as it goes. It does not
    // size the buffer from getLength, which may be just an estimate for an MP3.
    Expected<Audio> readAudioFile (const juce::File& file)
    {
        auto input = openAudioFile (file);

        if (input.failed())
            return input.getError();

        // The first star opens the Expected, the second the unique_ptr in it. The reference is
        // good only while input lives.
        auto& source = **input;
        Audio audio;
        audio.sampleRate = source.getSampleRate();
        audio.buffer.setSize (source.getNumChannels(), 0);

        constexpr int blockSize = 65536;
        juce::AudioBuffer<float> block (source.getNumChannels(), blockSize);

        for (;;)
        {
            const auto read = source.readNext (block, blockSize);

            if (read.failed())
                return read.getError();

            if (*read == 0)
                return audio;

            const auto start = audio.buffer.getNumSamples();

            // Frame counts in an AudioBuffer are ints. Subtracting from the maximum tests for
            // overflow without causing it, as start + *read could.
            if (start > std::numeric_limits<int>::max() - *read)
                return Error::io (cannotRead (file.getFullPathName(), "too long to hold in memory"));

            // The three flags keep the frames already gathered, leave the new part uncleared
            // because the loop below fills it, and reuse the allocation where it is large enough.
            audio.buffer.setSize (source.getNumChannels(), start + *read, true, false, true);

            for (int ch = 0; ch < source.getNumChannels(); ++ch)
                audio.buffer.copyFrom (ch, start, block, ch, 0, *read);
        }
    }

    namespace
    {
        /** The frames a written file reads back as; -1 if it does not read, or with another
            channel count. */
        juce::int64 readBackLength (const juce::File& file, int numChannels)
        {
            const auto opening = openSoundFile (std::make_unique<juce::FileInputStream> (file));
            return opening.input != nullptr && opening.input->getNumChannels() == numChannels ? opening.input->getLength() : -1;
        }
    } // namespace

    Status writeAudioFile (const juce::File& file, double sampleRate, int numChannels, const std::function<Status (const BlockWriter&)>& produce)
    {
        const auto format = findOutputFormat (file);

        if (format.failed())
            return format.getError();

        const auto cannotWrite = "cannot write " + file.getFullPathName() + ": ";

        const auto write = [&] (const juce::File& temporary) -> Status
        {
            auto writer = createSoundFileWriter (temporary, *format, sampleRate, numChannels);

            if (writer.failed())
                return Error::io (cannotWrite + "the " + format->description + " writer does not take " + juce::String (numChannels) + " channel(s) at " + juce::String (sampleRate) + " Hz (" + writer.getErrorMessage() + ")");

            juce::int64 written = 0;

            const BlockWriter toFile = [&] (const juce::AudioBuffer<float>& block, int numSamples) -> Status
            {
                if (auto stop = checkNotInterrupted(); stop.failed())
                    return stop;

                if (numSamples > (*writer)->getMaxFrames() - written)
                    return Error::io (cannotWrite + "a " + format->description + " file holds no more than " + juce::String ((*writer)->getMaxFrames()) + " frames of this audio, 4 GiB (.wav takes any length)");

                if (! (*writer)->write (block, numSamples))
                    return Error::io (cannotWrite + "write error");

                written += numSamples;
                return Status::ok();
            };

            if (auto produced = produce (toFile); produced.failed())
                return produced;

            // Finishes the file's headers and closes it. Not every writer reports a failed
            // write, so the file is read back.
            if (! (*writer)->finish() || readBackLength (temporary, numChannels) != written)
                return Error::io (cannotWrite + "the written file does not read back whole");

            return Status::ok();
        };

        return replaceFile (file, write);
    }

    // Hands over the whole buffer as a single block.
    Status writeAudioFile (const juce::File& file, const Audio& audio)
    {
        return writeAudioFile (file, audio.sampleRate, audio.buffer.getNumChannels(), [&] (const BlockWriter& write)
                               { return write (audio.buffer, audio.buffer.getNumSamples()); });
    }
} // namespace vyx::host
