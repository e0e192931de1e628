// Audio a host should not send, and set-ups few hosts use, through the bundle by the raw VST3
// calls: samples that are not numbers, infinite, huge or denormal; sample rates from 8 kHz to
// 768 kHz; blocks of one sample to 8192, and longer than announced; a stereo instance switched to
// mono and back. Nothing may crash, the oscillator must run on as the formula says (a clean block
// after bad input comes out exactly as the formula gives it), and no denormal may come out when
// none went in.

#include "../dsp/Formula.h"
#include "HostTestHelpers.h"
#include "Vst3Processor.h"

#include <limits>

namespace hosttest
{
    namespace
    {
        /** Stereo noise in [-1, 1), and blocks of it processed by the bundle and by the formula. */
        struct Playback
        {
            explicit Playback (Vst3Instance& i, Vst3Processor::Options o)
                : instance (i), options (o)
            {
                auto created = Vst3Processor::create (instance, options);
                EXPECT_TRUE (created.wasOk()) << created.getErrorMessage();

                if (created.wasOk())
                    processor = created.take();

                const auto state = SavedState::parse (*instance.getState());
                rate = (float) state.getValue ("rate").value_or (0.0);
                depth = (float) state.getValue ("depth").value_or (0.0);
                stereo = (float) state.getValue ("stereo").value_or (0.0);
                reference.sampleRate = options.sampleRate;
            }

            /** Processes the block through both; fills it first with noise unless given. */
            void process (int numSamples, std::function<float (int channel, int sample)> signal = {})
            {
                for (auto* channel : { &left, &right })
                    channel->assign ((size_t) numSamples, 0.0f);

                for (int i = 0; i < numSamples; ++i)
                {
                    left[(size_t) i] = signal ? signal (0, i) : nextNoise();
                    right[(size_t) i] = signal ? signal (1, i) : nextNoise();
                }

                input = { left, right };
                output = input;
                const float* inputs[] { input[0].data(), input[1].data() };
                float* outputs[] { output[0].data(), output[1].data() };
                ASSERT_TRUE (processor->process (inputs, outputs, numSamples));

                expected = input;
                reference.process (expected[0].data(), options.numChannels == 2 ? expected[1].data() : nullptr, numSamples, rate, depth, stereo);
            }

            /** The last block came out as the formula gives it, bit for bit (mono: the first channel). */
            bool matchesFormula() const
            {
                for (int ch = 0; ch < options.numChannels; ++ch)
                    for (size_t i = 0; i < output[(size_t) ch].size(); ++i)
                        if (formula::bits (output[(size_t) ch][i]) != formula::bits (expected[(size_t) ch][i]))
                            return false;

                return true;
            }

            /** Denormal output samples of the last block. */
            int denormalsOut() const
            {
                int count = 0;

                for (int ch = 0; ch < options.numChannels; ++ch)
                    for (auto sample : output[(size_t) ch])
                        count += std::fpclassify (sample) == FP_SUBNORMAL ? 1 : 0;

                return count;
            }

            float nextNoise()
            {
                noise = noise * 6364136223846793005u + 1442695040888963407u;
                return (float) (noise >> 40) * 0x1p-23f - 1.0f;
            }

            Vst3Instance& instance;
            Vst3Processor::Options options;
            std::unique_ptr<Vst3Processor> processor;
            formula::Tremolo reference;
            float rate = 0, depth = 0, stereo = 0;
            std::uint64_t noise = 11;
            std::vector<float> left, right;
            std::vector<std::vector<float>> input, output, expected;
        };

        Vst3Processor::Options stereoAt (double sampleRate, int maxBlockSize)
        {
            Vst3Processor::Options options;
            options.sampleRate = sampleRate;
            options.maxBlockSize = maxBlockSize;
            return options;
        }

        TEST (OddAudio, BadSamplesLeaveTheOscillatorAndTheNextBlockClean)
        {
            const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

            const struct
            {
                const char* name;
                float value;
            } cases[] {
                { "NaN", nan },
                { "+Inf", inf },
                { "-Inf", -inf },
                { "1e30", 1.0e30f },
                { "-1e30", -1.0e30f },
                { "largest float", std::numeric_limits<float>::max() },
                { "denormal", 1.0e-40f },
                { "negative denormal", -3.0e-42f },
            };

            Loaded loaded;
            ASSERT_NE (loaded.instance, nullptr);
            Playback run (*loaded.instance, stereoAt (48000.0, 512));
            ASSERT_NE (run.processor, nullptr);

            for (const auto& c : cases)
            {
                // Every seventh sample bad, the rest noise; then a clean block.
                run.process (512, [&] (int, int i)
                             { return i % 7 == 3 ? c.value : run.nextNoise(); });

                for (int ch = 0; ch < 2; ++ch)
                {
                    for (size_t i = 0; i < 512; ++i)
                    {
                        const auto in = run.input[(size_t) ch][i], out = run.output[(size_t) ch][i];

                        if (std::isnan (in))
                            continue;

                        // Infinite in, infinite (or, at a gain of exactly 0, not a number) out.
                        if (std::isinf (in))
                            EXPECT_TRUE (std::isinf (out) || std::isnan (out)) << c.name;
                        else
                            EXPECT_LE (std::abs (out), std::abs (in)) << c.name << " sample " << i;
                    }
                }

                run.process (512);
                EXPECT_TRUE (run.matchesFormula()) << "the block after " << c.name;
                EXPECT_EQ (run.denormalsOut(), 0) << c.name;
            }
        }

        TEST (OddAudio, NoDenormalComesOutWhenNoneWentIn)
        {
            // The smallest normal floats, which the gains would scale into denormals.
            Loaded loaded;
            ASSERT_NE (loaded.instance, nullptr);
            Playback run (*loaded.instance, stereoAt (48000.0, 4096));
            ASSERT_NE (run.processor, nullptr);

            for (int block = 0; block < 4; ++block)
            {
                run.process (4096, [] (int channel, int i)
                             { return (channel == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::min() * (1.0f + (float) (i % 5)); });
                EXPECT_EQ (run.denormalsOut(), 0) << "block " << block;
            }
        }

        TEST (OddAudio, SampleRatesAndBlockSizesFollowTheFormula)
        {
            const struct
            {
                double sampleRate;
                int blockSize, blocks;
            } cases[] {
                { 8000.0, 512, 4 },
                { 22050.0, 127, 9 },
                { 44100.0, 3, 300 },
                { 48000.0, 1, 700 },
                { 48000.0, 2, 400 },
                { 96000.0, 4096, 2 },
                { 192000.0, 8192, 2 },
                { 384000.0, 512, 8 },
                { 768000.0, 8192, 3 },
            };

            Loaded loaded;
            ASSERT_NE (loaded.instance, nullptr);

            for (const auto& c : cases)
            {
                Playback run (*loaded.instance, stereoAt (c.sampleRate, c.blockSize));
                ASSERT_NE (run.processor, nullptr);

                for (int b = 0; b < c.blocks; ++b)
                {
                    run.process (c.blockSize);
                    ASSERT_TRUE (run.matchesFormula()) << c.sampleRate << " Hz, blocks of " << c.blockSize << ", block " << b;
                }
            }
        }

        TEST (OddAudio, BlocksLongerThanAnnounced)
        {
            // The host promised blocks of at most 256 and sends up to 8192.
            Loaded loaded;
            ASSERT_NE (loaded.instance, nullptr);
            auto options = stereoAt (48000.0, 8192);
            options.announcedBlockSize = 256;
            Playback run (*loaded.instance, options);
            ASSERT_NE (run.processor, nullptr);

            for (auto size : { 256, 257, 1024, 8192, 64 })
            {
                run.process (size);
                EXPECT_TRUE (run.matchesFormula()) << "a block of " << size;
            }
        }

        TEST (OddAudio, StereoToMonoAndBack)
        {
            // Each set-up activates the plug-in again, which starts its oscillator from the top.
            Loaded loaded;
            ASSERT_NE (loaded.instance, nullptr);

            for (auto channels : { 2, 1, 2, 1 })
            {
                auto options = stereoAt (48000.0, 512);
                options.numChannels = channels;
                Playback run (*loaded.instance, options);
                ASSERT_NE (run.processor, nullptr) << channels << " channel(s)";

                for (int b = 0; b < 3; ++b)
                {
                    run.process (512);
                    EXPECT_TRUE (run.matchesFormula()) << channels << " channel(s), block " << b;
                }
            }
        }
    } // namespace
} // namespace hosttest
