#include "SoundFiles.h"

#if VYX_WITH_LIBSNDFILE

    #include <sndfile.h>

    #include <cstdio>
    #include <vector>

namespace vyx::host
{
    namespace
    {
        /** libsndfile's virtual I/O over a stream of the framework's. */
        juce::InputStream& streamOf (void* user)
        {
            return *static_cast<juce::InputStream*> (user);
        }

        sf_count_t getLength (void* user)
        {
            return streamOf (user).getTotalLength();
        }

        sf_count_t seek (sf_count_t offset, int whence, void* user)
        {
            auto& in = streamOf (user);
            const auto base = whence == SEEK_CUR ? in.getPosition() : (whence == SEEK_END ? in.getTotalLength() : 0);
            in.setPosition (base + offset);
            return in.getPosition();
        }

        sf_count_t read (void* destination, sf_count_t count, void* user)
        {
            return count > 0 ? streamOf (user).read (destination, (size_t) count) : 0;
        }

        sf_count_t write (const void*, sf_count_t, void*)
        {
            return 0;
        }

        sf_count_t tell (void* user)
        {
            return streamOf (user).getPosition();
        }

        SF_VIRTUAL_IO streamIo { getLength, seek, read, write, tell };

        /** A file libsndfile has opened, read block by block. */
        class SoundFileInput final : public AudioInput
        {
        public:
            SoundFileInput (std::unique_ptr<juce::InputStream> s, SNDFILE* f, const SF_INFO& i)
                : stream (std::move (s)), file (f), info (i)
            {
            }

            ~SoundFileInput() override
            {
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

            juce::int64 getLength() const override
            {
                // A pipe's length is unknown until it has been read.
                return info.frames == SF_COUNT_MAX ? position : juce::jmax ((juce::int64) info.frames, position);
            }

            Expected<int> readNext (juce::AudioBuffer<float>& buffer, int numSamples) override
            {
                if (ended || numSamples <= 0)
                    return 0;

                const auto channels = (size_t) info.channels;
                interleaved.resize (juce::jmax (interleaved.size(), (size_t) numSamples * channels));
                const auto read = (int) sf_readf_float (file, interleaved.data(), numSamples);

                if (read <= 0)
                {
                    ended = true;

                    if (sf_error (file) != SF_ERR_NO_ERROR)
                        return Error::io ("read error at frame " + juce::String (position) + ": " + sf_strerror (file));

                    return 0;
                }

                for (size_t ch = 0; ch < channels; ++ch)
                {
                    auto* out = buffer.getWritePointer ((int) ch);

                    for (int i = 0; i < read; ++i)
                        out[i] = interleaved[(size_t) i * channels + ch];
                }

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
            const juce::String words (sf_strerror (nullptr));
            return (words.startsWith ("Error : ") ? words.substring (8) : words).trimCharactersAtEnd (".");
        }

        SoundFileOpening opened (std::unique_ptr<juce::InputStream> stream, SNDFILE* file, const SF_INFO& info)
        {
            if (file == nullptr)
                return { nullptr, libsndfileWords() };

            // libsndfile scales integers to floats as the framework's readers do (by a power of
            // two, 1 / 32768 at 16 bits) and leaves floating-point samples as they are.
            return { std::make_unique<SoundFileInput> (std::move (stream), file, info), {} };
        }
    } // namespace

    SoundFileOpening openSoundFile (std::unique_ptr<juce::InputStream> stream)
    {
        if (stream == nullptr || ! stream->setPosition (0))
            return { nullptr, "cannot read from its start" };

        SF_INFO info {};
        auto* file = sf_open_virtual (&streamIo, SFM_READ, &info, stream.get());
        return opened (std::move (stream), file, info);
    }

    SoundFileOpening openSoundFileOnPipe (int fileDescriptor)
    {
        SF_INFO info {};
        auto* file = sf_open_fd (fileDescriptor, SFM_READ, &info, SF_TRUE);
        return opened (nullptr, file, info);
    }
    namespace
    {
        class OggWriter final : public SoundFileWriter
        {
        public:
            OggWriter (SNDFILE* f, int channels)
                : file (f), numChannels (channels)
            {
            }

            ~OggWriter() override
            {
                if (file != nullptr)
                    sf_close (file);
            }

            bool write (const juce::AudioBuffer<float>& buffer, int numSamples) override
            {
                const auto channels = (size_t) numChannels;
                interleaved.resize (juce::jmax (interleaved.size(), (size_t) numSamples * channels));

                for (size_t ch = 0; ch < channels; ++ch)
                {
                    const auto* in = buffer.getReadPointer ((int) ch);

                    for (int i = 0; i < numSamples; ++i)
                        interleaved[(size_t) i * channels + ch] = in[i];
                }

                return sf_writef_float (file, interleaved.data(), numSamples) == numSamples;
            }

            bool finish() override
            {
                const auto closed = sf_close (file) == 0;
                file = nullptr;
                return closed;
            }

        private:
            SNDFILE* file;
            int numChannels;
            std::vector<float> interleaved;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OggWriter)
        };
    } // namespace

    Expected<std::unique_ptr<SoundFileWriter>> createSoundFileWriter (const juce::File& file, const juce::String& extension, double sampleRate, int numChannels)
    {
        SF_INFO info {};
        info.samplerate = juce::roundToInt (sampleRate);
        info.channels = numChannels;
        info.format = SF_FORMAT_OGG | (extension == ".opus" ? SF_FORMAT_OPUS : SF_FORMAT_VORBIS);

        auto* written = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);

        if (written == nullptr)
            return Error::io (libsndfileWords());

        return std::unique_ptr<SoundFileWriter> (std::make_unique<OggWriter> (written, numChannels));
    }
} // namespace vyx::host

#else

namespace vyx::host
{
    SoundFileOpening openSoundFile (std::unique_ptr<juce::InputStream>)
    {
        return { nullptr, "this build has no libsndfile" };
    }

    SoundFileOpening openSoundFileOnPipe (int)
    {
        return { nullptr, "this build has no libsndfile" };
    }

    Expected<std::unique_ptr<SoundFileWriter>> createSoundFileWriter (const juce::File&, const juce::String&, double, int)
    {
        return Error::io ("this build has no libsndfile");
    }
} // namespace vyx::host

#endif
