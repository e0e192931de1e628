/*
 * Decodes audio block by block through libsndfile or libmpg123, and encodes it through libsndfile.
 * Each opener wraps a stream or descriptor in a library handle and returns an input that owns what
 * it reads from, or the library's reason for failing; readNext is then called until it gives 0.
 * Both libraries reach a stream through callbacks holding a raw pointer to it, so the stream has
 * to outlive the handle. Library data is interleaved while the buffers hold one array per channel,
 * so each block is converted on its way. A writer takes blocks through write and then one finish,
 * which reports whether the file closed properly.
 */
#include "SoundFiles.h"

#include <mpg123.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace vyx::host
{
    namespace
    {
        /** libsndfile's virtual I/O over a stream of the framework's. */
        juce::InputStream& streamOf (void* user)
        {
            // The pointer must have been a juce::InputStream* when it became a void*, as
            // stream.get() is in openSoundFile and openMp3; a derived class's pointer might not
            // convert back correctly.
            return *static_cast<juce::InputStream*> (user);
        }

        sf_count_t getLength (void* user)
        {
            return streamOf (user).getTotalLength();
        }

        sf_count_t seek (sf_count_t offset, int whence, void* user)
        {
            auto& in = streamOf (user);
            // SEEK_SET leaves the base at 0. In a stream of 1000 bytes at position 900, SEEK_CUR
            // with 500 exceeds the 100 left and lands on 1000. Comparing with the remainder avoids
            // adding a huge offset to the base, which could overflow.
            const auto base = whence == SEEK_CUR ? in.getPosition() : (whence == SEEK_END ? in.getTotalLength() : 0);

            // A damaged header's sizes may point anywhere: no further than the stream's end.
            in.setPosition (offset > in.getTotalLength() - base ? in.getTotalLength() : base + offset);
            return in.getPosition();
        }

        sf_count_t read (void* destination, sf_count_t count, void* user)
        {
            // A negative count would turn into a huge size_t, so it reads nothing.
            return count > 0 ? streamOf (user).read (destination, (size_t) count) : 0;
        }

        sf_count_t write (const void*, sf_count_t, void*)
        {
            // The streams are opened for reading only; this fills the slot the table has for
            // writing.
            return 0;
        }

        sf_count_t tell (void* user)
        {
            return streamOf (user).getPosition();
        }

        // The initialiser is positional, so the functions must stay in the order in which
        // SF_VIRTUAL_IO declares its members.
        SF_VIRTUAL_IO streamIo { getLength, seek, read, write, tell };

        /** Copies interleaved frames into the start of the buffer's channels. */
        void deinterleave (const float* interleaved, int numChannels, int numFrames, juce::AudioBuffer<float>& buffer)
        {
            // Frame 3 of channel 1 in a stereo block comes from index 3 * 2 + 1 = 7. The buffer
            // must already have numChannels channels of at least numFrames samples.
            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto* out = buffer.getWritePointer (ch);

                for (int i = 0; i < numFrames; ++i)
                    out[i] = interleaved[(size_t) i * (size_t) numChannels + (size_t) ch];
            }
        }

        /** Copies the start of the buffer's channels into interleaved frames. */
        void interleave (const juce::AudioBuffer<float>& buffer, int numChannels, int numFrames, float* interleaved)
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                const auto* in = buffer.getReadPointer (ch);

                for (int i = 0; i < numFrames; ++i)
                    interleaved[(size_t) i * (size_t) numChannels + (size_t) ch] = in[i];
            }
        }

        /** A file libsndfile has opened, read block by block. */
        class SoundFileInput final : public AudioInput
        {
        public:
            // Takes over the open handle as well as the stream.
            SoundFileInput (std::unique_ptr<juce::InputStream> s, SNDFILE* f, const SF_INFO& i)
                : stream (std::move (s)), file (f), info (i)
            {
            }

            ~SoundFileInput() override
            {
                // Runs before the members are destroyed, so the stream is still there if
                // libsndfile uses it while closing.
                sf_close (file);
            }

            int getNumChannels() const override
            {
                return info.channels;
            }

            double getSampleRate() const override
            {
                return (double) info.samplerate;
            }

            // With 1000 frames in the header but only 600 in the stream, this gives 1000 until
            // readNext meets the end, and 600 from then on.
            juce::int64 getLength() const override
            {
                // A pipe's length is unknown until it has been read; a stream that ends before
                // the length its header gives ends there.
                return info.frames == SF_COUNT_MAX || ended ? position : juce::jmax ((juce::int64) info.frames, position);
            }

            Expected<int> readNext (juce::AudioBuffer<float>& buffer, int numSamples) override
            {
                // After the end or an error, further calls give 0 without touching the file. An
                // empty request returns here too, since the zero frames it would read would
                // otherwise be taken for the end.
                if (ended || numSamples <= 0)
                    return 0;

                const auto channels = (size_t) info.channels;
                // The scratch buffer only grows, so blocks of varying size do not keep
                // reallocating it.
                interleaved.resize (juce::jmax (interleaved.size(), (size_t) numSamples * channels));
                const auto read = (int) sf_readf_float (file, interleaved.data(), numSamples);

                // Only a read without frames marks the end; a short one is delivered as it is.
                // Frames decoded before an error thus reach the caller first, and the error
                // follows on the next call.
                if (read <= 0)
                {
                    ended = true;

                    if (sf_error (file) != SF_ERR_NO_ERROR)
                        return Error::io ("read error at frame " + juce::String (position) + ": " + sf_strerror (file));

                    return 0;
                }

                deinterleave (interleaved.data(), info.channels, read, buffer);
                position += read;
                return read;
            }

        private:
            std::unique_ptr<juce::InputStream> stream; // what the virtual I/O reads, if any
            SNDFILE* file;
            SF_INFO info;
            std::vector<float> interleaved;
            juce::int64 position = 0;
            bool ended = false;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundFileInput)
        };

        /** Why libsndfile last failed to open a file, without the "Error : " some of its words
            start with. */
        juce::String libsndfileWords()
        {
            // With no handle, sf_strerror describes the last failed open, so this must be called
            // before another file is opened. The prefix removed is 8 characters long.
            const juce::String words (sf_strerror (nullptr));
            return (words.startsWith ("Error : ") ? words.substring (8) : words).trimCharactersAtEnd (".");
        }

        // The shared last step of both libsndfile openers: it turns a null handle into the
        // library's words, and otherwise passes handle and stream to the input. A pipe has no
        // stream.
        SoundFileOpening opened (std::unique_ptr<juce::InputStream> stream, SNDFILE* file, const SF_INFO& info)
        {
            if (file == nullptr)
                return { nullptr, libsndfileWords() };

            // libsndfile scales integers to floats as the framework's readers do (by a power of
            // two, 1 / 32768 at 16 bits) and leaves floating-point samples as they are.
            return { std::make_unique<SoundFileInput> (std::move (stream), file, info), {} };
        }
    } // namespace

    namespace
    {
        mpg123_ssize_t readMp3 (void* user, void* destination, size_t count)
        {
            return streamOf (user).read (destination, count);
        }

        off_t seekMp3 (void* user, off_t offset, int whence)
        {
            // Uses libsndfile's seek callback, so MP3 streams get the same limit at the stream's
            // end.
            return (off_t) seek ((sf_count_t) offset, whence, user);
        }

        /** An MP3 stream decoded by libmpg123, gapless (its LAME tag's delay and padding
            trimmed) and read to the decoder's end, whatever length its header estimates. */
        class Mp3Input final : public AudioInput
        {
        public:
            Mp3Input (std::unique_ptr<juce::InputStream> s, mpg123_handle* h, int channels, long rate)
                : stream (std::move (s)), handle (h), numChannels (channels), sampleRate (rate)
            {
            }

            ~Mp3Input() override
            {
                // Deletes the decoder while the stream that its callbacks read still exists.
                mpg123_delete (handle);
            }

            int getNumChannels() const override
            {
                return numChannels;
            }

            double getSampleRate() const override
            {
                return (double) sampleRate;
            }

            juce::int64 getLength() const override
            {
                if (ended)
                    return position;

                // mpg123_length gives a negative code when it cannot tell the length; taking the
                // larger value then leaves the frames read so far.
                return juce::jmax ((juce::int64) mpg123_length (handle), position);
            }

            // Keeps asking the decoder until the block is full or the stream ends, because one
            // mpg123_read may give less than was asked for. After the end the loop is skipped and
            // the result is 0 frames.
            Expected<int> readNext (juce::AudioBuffer<float>& buffer, int numSamples) override
            {
                interleaved.resize (juce::jmax (interleaved.size(), (size_t) numSamples * (size_t) numChannels));
                // The decoder counts in bytes: a stereo frame is 8, so a block of 512 frames is
                // 4096.
                const auto bytesPerFrame = sizeof (float) * (size_t) numChannels;
                size_t filled = 0;

                while (! ended && filled < (size_t) numSamples * bytesPerFrame)
                {
                    size_t done = 0;
                    const auto result = mpg123_read (handle, reinterpret_cast<unsigned char*> (interleaved.data()) + filled, (size_t) numSamples * bytesPerFrame - filled, &done);
                    // Counted before the result is examined, since the call that reports the end
                    // can also deliver the last bytes.
                    filled += done;

                    // What the decoder cannot go on from ends the audio there (a cut file).
                    if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
                        ended = true;

                    // A format notice before the first frame is normal and the loop goes on. After
                    // it, the channel count and rate already given to the caller might no longer
                    // hold, so reading fails.
                    if (result == MPG123_NEW_FORMAT && position + (juce::int64) (filled / bytesPerFrame) > 0)
                        return Error::io ("its format changes inside the stream");
                }

                const auto read = (int) (filled / bytesPerFrame);
                deinterleave (interleaved.data(), numChannels, read, buffer);
                position += read;
                return read;
            }

        private:
            std::unique_ptr<juce::InputStream> stream;
            mpg123_handle* handle;
            int numChannels;
            long sampleRate;
            std::vector<float> interleaved;
            juce::int64 position = 0;
            bool ended = false;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Mp3Input)
        };
    } // namespace

    // Sets up the decoder in a fixed order: flags, reader callbacks, opening, finding the format,
    // then fixing the output to it. The handle belongs to this function until Mp3Input takes it,
    // so failures after its creation go through fail.
    SoundFileOpening openMp3 (std::unique_ptr<juce::InputStream> stream)
    {
        if (stream == nullptr || ! stream->setPosition (0))
            return { nullptr, "cannot read from its start" };

        int error = MPG123_OK;
        auto* handle = mpg123_new (nullptr, &error);

        // There is no handle to ask for an error text yet, so the code from mpg123_new is
        // translated.
        if (handle == nullptr)
            return { nullptr, mpg123_plain_strerror (error) };

        const auto fail = [&]
        {
            // The text is copied first because it is read through the handle that the next line
            // deletes.
            const juce::String words (mpg123_strerror (handle));
            mpg123_delete (handle);
            return SoundFileOpening { nullptr, words };
        };

        // Set before opening, so that they apply from the first frame. Adding and removing flags
        // leaves the library's other defaults alone.
        mpg123_param (handle, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_GAPLESS | MPG123_QUIET, 0.0);
        mpg123_param (handle, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0.0);
        long rate = 0;
        int channels = 0, encoding = 0;

        // The order matters: the callbacks must be in place before the stream is opened with them,
        // and getformat reads ahead to the first frame. The null argument is the cleanup callback,
        // as the stream stays owned by the unique_ptr.
        if (mpg123_replace_reader_handle (handle, readMp3, seekMp3, nullptr) != MPG123_OK || mpg123_open_handle (handle, stream.get()) != MPG123_OK || mpg123_getformat (handle, &rate, &channels, &encoding) != MPG123_OK)
            return fail();

        // The stream's own rate and channels, as floats.
        mpg123_format_none (handle);

        // The only output format now allowed. Mp3Input has the decoder write straight into a
        // vector of floats, so any other encoding would be misread.
        if (mpg123_format (handle, rate, channels, MPG123_ENC_FLOAT_32) != MPG123_OK)
            return fail();

        // Moving the unique_ptr does not move the stream itself, so the pointer the decoder holds
        // stays valid.
        return { std::make_unique<Mp3Input> (std::move (stream), handle, channels, rate), {} };
    }

    SoundFileOpening openSoundFile (std::unique_ptr<juce::InputStream> stream)
    {
        if (stream == nullptr || ! stream->setPosition (0))
            return { nullptr, "cannot read from its start" };

        // Zeroed because libsndfile expects a format of 0 when it is to detect the type itself.
        SF_INFO info {};
        auto* file = sf_open_virtual (&streamIo, SFM_READ, &info, stream.get());
        return opened (std::move (stream), file, info);
    }

    SoundFileOpening openSoundFileOnPipe (int fileDescriptor)
    {
        SF_INFO info {};
        // SF_TRUE hands the descriptor over: closing the sound file closes it too.
        auto* file = sf_open_fd (fileDescriptor, SFM_READ, &info, SF_TRUE);
        return opened (nullptr, file, info);
    }
    namespace
    {
        /** A sample as the framework's writers made a whole number of it: in double precision,
            full scale and beyond clipped, the rest rounded to 32 bits (of which a 24-bit format
            keeps the top 24, as libsndfile's do). Not a number is silence. */
        int toWholeNumber (float sample)
        {
            // In double because a float cannot hold 2147483647 exactly.
            const auto x = (double) sample;

            // Infinities are clipped by these two tests. NaN fails both and reaches the check at
            // the end.
            if (x <= -1.0)
                return std::numeric_limits<int>::min();

            if (x >= 1.0)
                return std::numeric_limits<int>::max();

            // 0.5 gives 1073741823.5, which rounds to 1073741824.
            return std::isnan (x) ? 0 : juce::roundToInt ((double) std::numeric_limits<int>::max() * x);
        }

        // Writes blocks to an open libsndfile handle that it owns, as floats or as whole numbers
        // it has converted itself. The scratch vectors are kept between blocks.
        class SoundFileOutput final : public SoundFileWriter
        {
        public:
            SoundFileOutput (SNDFILE* f, int channels, bool writesIntegers, juce::int64 framesAllowed)
                : file (f), numChannels (channels), writesWholeNumbers (writesIntegers), maxFrames (framesAllowed)
            {
            }

            ~SoundFileOutput() override
            {
                // finish leaves a null handle, so this closes only a file that was never finished,
                // and the outcome of that close is not reported.
                if (file != nullptr)
                    sf_close (file);
            }

            juce::int64 getMaxFrames() const override
            {
                return maxFrames;
            }

            bool write (const juce::AudioBuffer<float>& buffer, int numSamples) override
            {
                const auto count = (size_t) numSamples * (size_t) numChannels;
                floats.resize (juce::jmax (floats.size(), count));
                interleave (buffer, numChannels, numSamples, floats.data());

                // Here libsndfile gets the floats as they are; a short write counts as failure.
                if (! writesWholeNumbers)
                    return sf_writef_float (file, floats.data(), numSamples) == numSamples;

                wholeNumbers.resize (juce::jmax (wholeNumbers.size(), count));
                // Converts count values and not the whole vector, which may still be longer from
                // an earlier, larger block.
                std::transform (floats.begin(), floats.begin() + (std::ptrdiff_t) count, wholeNumbers.begin(), toWholeNumber);
                return sf_writef_int (file, wholeNumbers.data(), numSamples) == numSamples;
            }

            bool finish() override
            {
                // Closing completes the header and any buffered data, so a write error may first
                // show here. The handle is gone afterwards whatever the result: no write may
                // follow.
                const auto closed = sf_close (file) == 0;
                file = nullptr;
                return closed;
            }

        private:
            SNDFILE* file;
            const int numChannels;
            const bool writesWholeNumbers;
            // Only reported through getMaxFrames; write does not check it, so keeping to it is up
            // to the caller.
            const juce::int64 maxFrames;
            std::vector<float> floats;
            std::vector<int> wholeNumbers;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundFileOutput)
        };

        // The sample types chosen here must agree with createSoundFileWriter, which sends whole
        // numbers to the two PCM_24 containers and floats to the rest.
        int findLibsndfileFormat (const OutputFormat& format)
        {
            switch (format.container)
            {
                case OutputFormat::Container::wav: return SF_FORMAT_RF64 | SF_FORMAT_FLOAT;
                case OutputFormat::Container::aiff: return SF_FORMAT_AIFF | SF_FORMAT_PCM_24;
                case OutputFormat::Container::flac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
                case OutputFormat::Container::oggVorbis: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
                case OutputFormat::Container::oggOpus: return SF_FORMAT_OGG | SF_FORMAT_OPUS;
            }

            // Reached only by a value outside the enumeration; libsndfile refuses to open a file
            // for writing with format 0.
            return 0;
        }
    } // namespace

    Expected<std::unique_ptr<SoundFileWriter>> createSoundFileWriter (const juce::File& file, const OutputFormat& format, double sampleRate, int numChannels)
    {
        SF_INFO info {};
        info.samplerate = juce::roundToInt (sampleRate);
        info.channels = numChannels;
        info.format = findLibsndfileFormat (format);

        auto* written = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);

        // Checked before any other libsndfile call, so the words are still about this open.
        if (written == nullptr)
            return Error::io (libsndfileWords());

        // A plain WAV file until it passes 4 GiB, RF64 beyond. (libsndfile's RF64 has no peak
        // chunk, whose time stamp would make each render's bytes differ; asking it for none
        // adds one.)
        if (format.container == OutputFormat::Container::wav)
            sf_command (written, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);

        // AIFF's sizes are 32-bit: its header and sound data end within 4 GiB.
        const auto bytesPerFrame = (juce::int64) numChannels * format.bitsPerSample / 8;
        // 4096 bytes are set aside for what is not sound data. In stereo at 24 bits a frame is 6
        // bytes, so the limit is 4294963199 / 6 = 715827199 frames, a little over 4 hours at 48000
        // Hz. The division is done for AIFF alone, so bitsPerSample does not matter to the other
        // containers here.
        const auto maxFrames = format.container == OutputFormat::Container::aiff ? (0xffffffffLL - 4096) / bytesPerFrame
                                                                                 : std::numeric_limits<juce::int64>::max();
        const auto wholeNumbers = format.container == OutputFormat::Container::aiff || format.container == OutputFormat::Container::flac;
        return std::unique_ptr<SoundFileWriter> (std::make_unique<SoundFileOutput> (written, numChannels, wholeNumbers, maxFrames));
    }
} // namespace vyx::host
