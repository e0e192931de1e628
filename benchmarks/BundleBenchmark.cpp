// The cost of built VST3 bundles as a host sees it: IAudioProcessor::process per stereo frame,
// through the raw VST3 calls of the host library, at 48 kHz with each plug-in's default
// parameters and fresh input in every block; and the time from creating an instance to its first
// processed block. The first bundle named is the reference the others are compared with.
//
//   bundle_benchmark [--blocks 64,512] [--trials N] [--frames N] [--json FILE] [LABEL=]REFERENCE.vst3 [LABEL=]BUNDLE.vst3...
//
// Each trial times one run of --frames frames per bundle and block size, the bundles taking turns,
// by the CPU time of the thread (so time lost to other processes on the machine does not count);
// the figure is the median of the trials.

#include "Vst3Interfaces.h"
#include "Vst3Module.h"
#include "Vst3Processor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>

using namespace vyx::host;

namespace
{
    double threadSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    }

    double wallSeconds()
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        const auto n = values.size();
        return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
    }

    /** Blocks of noise to read from, so no block sees what an earlier one left. */
    struct Input
    {
        Input (int blockSize, int numBlocks)
            : size (blockSize), blocks (numBlocks), samples ((size_t) (2 * blockSize * numBlocks))
        {
            std::uint64_t state = 1;

            for (auto& s : samples)
            {
                state = state * 6364136223846793005u + 1442695040888963407u;
                s = (float) (state >> 40) * 0x1p-23f - 1.0f;
            }
        }

        const float* const* next() noexcept
        {
            channels[0] = samples.data() + (size_t) (2 * current * size);
            channels[1] = channels[0] + size;
            current = (current + 1) % blocks;
            return channels;
        }

        int size, blocks, current = 0;
        std::vector<float> samples;
        const float* channels[2] {};
    };

    struct Subject
    {
        juce::File bundle;
        juce::String name;
        std::unique_ptr<Vst3Module> module;
        double openMs = 0.0, firstInstanceMs = 0.0, laterInstanceMs = 0.0;
        std::vector<std::vector<double>> nsPerFrame; // [block size][trial]
    };

    /** Milliseconds from asking for an instance to the end of its first 512-frame block. */
    Expected<double> timeToFirstBlock (Vst3Module& module)
    {
        Input input (512, 1);
        std::vector<float> left (512), right (512);
        float* outputs[] { left.data(), right.data() };

        const auto start = wallSeconds();
        auto instance = module.createInstance();

        if (instance.failed())
            return instance.getError();

        auto processor = Vst3Processor::create (**instance, {});

        if (processor.failed())
            return processor.getError();

        if (! (*processor)->process (input.next(), outputs, 512))
            return Error::plugin ("the first block was not processed");

        return (wallSeconds() - start) * 1000.0;
    }

    std::vector<int> parseList (const juce::String& text)
    {
        std::vector<int> values;

        for (const auto& item : juce::StringArray::fromTokens (text, ",", ""))
            if (item.getIntValue() > 0)
                values.push_back (item.getIntValue());

        return values;
    }
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    std::vector<int> blockSizes { 64, 512 };
    int trials = 15;
    juce::int64 framesPerTrial = 1 << 20;
    juce::File jsonFile;
    std::vector<Subject> subjects;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const auto hasValue = i + 1 < argc;

        if (arg == "--blocks" && hasValue)
            blockSizes = parseList (argv[++i]);
        else if (arg == "--trials" && hasValue)
            trials = juce::jmax (1, juce::String (argv[++i]).getIntValue());
        else if (arg == "--frames" && hasValue)
            framesPerTrial = juce::jmax ((juce::int64) 1, juce::String (argv[++i]).getLargeIntValue());
        else if (arg == "--json" && hasValue)
            jsonFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg.startsWith ("--"))
        {
            std::cerr << "unknown option " << arg << "\n";
            return 2;
        }
        else
        {
            // LABEL=PATH names a bundle in the table; a plain PATH goes by its file name.
            const auto labelled = arg.containsChar ('=') && ! arg.upToFirstOccurrenceOf ("=", false, false).containsChar ('/');
            const auto path = labelled ? arg.fromFirstOccurrenceOf ("=", false, false) : arg;
            Subject subject;
            subject.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (path);
            subject.name = labelled ? arg.upToFirstOccurrenceOf ("=", false, false) : subject.bundle.getFileNameWithoutExtension();
            subjects.push_back (std::move (subject));
        }
    }

    if (subjects.empty() || blockSizes.empty())
    {
        std::cerr << "usage: bundle_benchmark [--blocks 64,512] [--trials N] [--frames N] [--json FILE] [LABEL=]REFERENCE.vst3 [LABEL=]BUNDLE.vst3...\n";
        return 2;
    }

    //==============================================================================
    // Loading, and instance creation to the first block: the first instance of the module, then
    // the median of nine more.
    for (auto& s : subjects)
    {
        const auto start = wallSeconds();
        auto opened = Vst3Module::open (s.bundle);
        s.openMs = (wallSeconds() - start) * 1000.0;

        if (opened.failed())
        {
            std::cerr << opened.getErrorMessage() << "\n";
            return 3;
        }

        s.module = opened.take();
        std::vector<Expected<double>> times;

        for (int i = 0; i < 10; ++i)
            times.push_back (timeToFirstBlock (*s.module));

        std::vector<double> later;

        for (const auto& time : times)
        {
            if (time.failed())
            {
                std::cerr << s.name << ": " << time.getErrorMessage() << "\n";
                return 3;
            }

            if (&time != &times.front())
                later.push_back (*time);
        }

        s.firstInstanceMs = *times.front();
        s.laterInstanceMs = median (later);
    }

    //==============================================================================
    // Processing: one instance per bundle and block size, the bundles taking turns in each trial.
    for (size_t b = 0; b < blockSizes.size(); ++b)
    {
        const auto blockSize = blockSizes[b];
        const auto blocksPerTrial = juce::jmax ((juce::int64) 1, framesPerTrial / blockSize);

        struct Running
        {
            std::unique_ptr<Vst3Instance> instance;
            std::unique_ptr<Vst3Processor> processor;
        };

        std::vector<Running> running;
        Input input (blockSize, 64);
        std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
        float* outputs[] { left.data(), right.data() };

        for (auto& s : subjects)
        {
            Running r;
            auto instance = s.module->createInstance();

            if (instance.failed())
            {
                std::cerr << s.name << ": " << instance.getErrorMessage() << "\n";
                return 3;
            }

            r.instance = instance.take();
            Vst3Processor::Options options;
            options.maxBlockSize = blockSize;
            auto processor = Vst3Processor::create (*r.instance, options);

            if (processor.failed())
            {
                std::cerr << s.name << ": " << processor.getErrorMessage() << "\n";
                return 3;
            }

            r.processor = processor.take();

            s.nsPerFrame.emplace_back();
            running.push_back (std::move (r));
        }

        // Warm up: caches, branch predictors, the plug-ins' first-block work.
        for (auto& r : running)
            for (juce::int64 i = 0; i < blocksPerTrial / 4 + 1; ++i)
                r.processor->process (input.next(), outputs, blockSize);

        for (int trial = 0; trial < trials; ++trial)
        {
            for (size_t i = 0; i < subjects.size(); ++i)
            {
                auto& processor = *running[i].processor;
                const auto start = threadSeconds();

                for (juce::int64 block = 0; block < blocksPerTrial; ++block)
                    processor.process (input.next(), outputs, blockSize);

                const auto seconds = threadSeconds() - start;
                subjects[i].nsPerFrame[b].push_back (seconds * 1.0e9 / (double) (blocksPerTrial * blockSize));
            }
        }
    }

    //==============================================================================
    std::printf ("%-32s %10s %14s %14s", "bundle", "load ms", "1st inst. ms", "next inst. ms");

    for (auto blockSize : blockSizes)
        std::printf (" %10s %7s", (juce::String ("ns@") + juce::String (blockSize)).toRawUTF8(), "ratio");

    std::printf ("\n");
    juce::Array<juce::var> results;

    for (auto& s : subjects)
    {
        std::printf ("%-32s %10.2f %14.3f %14.3f", s.name.toRawUTF8(), s.openMs, s.firstInstanceMs, s.laterInstanceMs);
        auto* object = new juce::DynamicObject();
        object->setProperty ("bundle", s.name);
        object->setProperty ("loadMs", s.openMs);
        object->setProperty ("firstInstanceToFirstBlockMs", s.firstInstanceMs);
        object->setProperty ("instanceToFirstBlockMs", s.laterInstanceMs);
        auto* perBlock = new juce::DynamicObject();

        for (size_t b = 0; b < blockSizes.size(); ++b)
        {
            const auto ns = median (s.nsPerFrame[b]);
            const auto ratio = ns / median (subjects.front().nsPerFrame[b]);
            std::printf (" %10.3f %7.2f", ns, ratio);

            auto* figure = new juce::DynamicObject();
            figure->setProperty ("nsPerFrame", ns);
            figure->setProperty ("ratio", ratio);
            figure->setProperty ("fastestNsPerFrame", *std::min_element (s.nsPerFrame[b].begin(), s.nsPerFrame[b].end()));
            perBlock->setProperty (juce::String (blockSizes[b]), juce::var (figure));
        }

        object->setProperty ("process", juce::var (perBlock));
        results.add (juce::var (object));
        std::printf ("\n");
    }

    std::printf ("ns@N: nanoseconds of CPU time per stereo frame in blocks of N at 48 kHz (median of %d trials); "
                 "ratio: to %s\n",
                 trials, subjects.front().name.toRawUTF8());

    if (jsonFile != juce::File() && ! jsonFile.replaceWithText (juce::JSON::toString (juce::var (results))))
    {
        std::cerr << "cannot write " << jsonFile.getFullPathName() << "\n";
        return 4;
    }

    return 0;
}
