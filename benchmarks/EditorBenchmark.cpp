// The editor's cost, in-process: the time from asking the processor for its editor to the first
// paint of the window holding it, and the CPU time the open editor takes while audio plays and
// both meters move (10 s by default), on the message thread, in the whole process less the
// audio thread, and in the X server. With --scale, the editor is drawn at that content scale, as
// a host on a high-density screen asks for (the VST3 wrapper's setScaleFactor). Needs an X
// display: xvfb-run -a editor_benchmark.
//
//   editor_benchmark [--seconds S] [--scale S] [--json FILE]

#include "PluginProcessor.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

namespace juce::detail
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    /** On a bare X server with no window manager, requests for the manager's atoms fail with
        BadAtom; those are expected. Xlib's default handler would end the process. */
    int ignoreXErrors (Display*, XErrorEvent* event)
    {
        if (event->error_code != BadAtom)
            std::fprintf (stderr, "X error %d ignored\n", (int) event->error_code);

        return 0;
    }

    /** Runs the message loop as a host's does, blocking until each next event, for a while. */
    void runMessageLoop (double milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

        while (juce::Time::getMillisecondCounterHiRes() < end)
            if (! juce::detail::dispatchNextMessageOnSystemQueue (false))
                juce::Thread::sleep (1);
    }

    double threadSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    }

    double processSeconds()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec + ((double) usage.ru_utime.tv_usec + (double) usage.ru_stime.tv_usec) * 1.0e-6;
    }

    /** A file of /proc, which reports no size, read whole. */
    juce::String readProcFile (const juce::File& file)
    {
        std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        auto content = text.str();
        std::replace (content.begin(), content.end(), '\0', ' ');
        return juce::String (content);
    }

    /** CPU seconds of the X server showing this display, if it runs on this machine (Xvfb). */
    double xServerSeconds()
    {
        const juce::String display (std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "");

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto dir = entry.getFile();
            const auto commandLine = readProcFile (dir.getChildFile ("cmdline"));

            if (readProcFile (dir.getChildFile ("comm")).trim() != "Xvfb" || ! commandLine.contains (display.upToFirstOccurrenceOf (".", false, false) + " "))
                continue;

            // Fields 14 and 15 of /proc/PID/stat: user and system time in clock ticks.
            const auto stat = juce::StringArray::fromTokens (readProcFile (dir.getChildFile ("stat")).fromLastOccurrenceOf (")", false, false), " ", "");
            return (stat[11].getDoubleValue() + stat[12].getDoubleValue()) / (double) sysconf (_SC_CLK_TCK);
        }

        return -1.0;
    }

    /** Plays a loud tone through the processor in real-time-sized blocks, as a host's audio
        thread would, so that both meters keep moving. */
    class AudioThread final : public juce::Thread
    {
    public:
        explicit AudioThread (TremoloProcessor& p)
            : juce::Thread ("audio"), processor (p)
        {
        }

        ~AudioThread() override
        {
            stopThread (2000);
        }

        void run() override
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            juce::int64 position = 0;
            const auto start = juce::Time::getMillisecondCounterHiRes();

            while (! threadShouldExit())
            {
                for (int i = 0; i < 512; ++i, ++position)
                {
                    const auto value = (float) (0.8 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * (double) position / 48000.0));
                    buffer.setSample (0, i, value);
                    buffer.setSample (1, i, value);
                }

                processor.processBlock (buffer, midi);
                cpuSeconds.store (threadSeconds());

                // Keep to real time.
                const auto due = start + 1000.0 * (double) position / 48000.0;
                const auto wait = (int) (due - juce::Time::getMillisecondCounterHiRes());

                if (wait > 0)
                    juce::Thread::sleep (wait);
            }
        }

        std::atomic<double> cpuSeconds { 0.0 };

    private:
        TremoloProcessor& processor;
    };

    /** A bare window holding the editor, which notes when it has first been painted. */
    class Window final : public juce::Component
    {
    public:
        explicit Window (juce::AudioProcessorEditor& e)
            : editor (e)
        {
            setOpaque (true);
            addAndMakeVisible (editor);
            setSize (editor.getBoundsInParent().getWidth(), editor.getBoundsInParent().getHeight());
            addToDesktop (0);
            setVisible (true);
        }

        ~Window() override
        {
            removeChildComponent (&editor);
        }

        void paint (juce::Graphics&) override
        {
            // Nothing of its own to draw: only the editor's painting is measured.
        }

        void paintOverChildren (juce::Graphics&) override
        {
            if (juce::exactlyEqual (firstPaint, 0.0))
                firstPaint = juce::Time::getMillisecondCounterHiRes();

            ++paints;
        }

        double firstPaint = 0.0;
        int paints = 0;

    private:
        juce::AudioProcessorEditor& editor;
    };

    struct Opened
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::unique_ptr<Window> window;
        double msToFirstPaint = -1.0;
    };

    Opened open (TremoloProcessor& processor, float scale)
    {
        Opened opened;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        opened.editor.reset (processor.createEditorIfNeeded());
        opened.editor->setScaleFactor (scale);
        opened.window = std::make_unique<Window> (*opened.editor);

        const auto giveUp = start + 5000.0;

        while (juce::exactlyEqual (opened.window->firstPaint, 0.0) && juce::Time::getMillisecondCounterHiRes() < giveUp)
            if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::yield();

        if (opened.window->firstPaint > 0.0)
            opened.msToFirstPaint = opened.window->firstPaint - start;

        return opened;
    }

    void close (TremoloProcessor& processor, Opened& opened)
    {
        opened.window.reset();
        processor.editorBeingDeleted (opened.editor.get());
        opened.editor.reset();
    }
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    double seconds = 10.0;
    float scale = 1.0f;
    juce::File jsonFile;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]);

        if (option == "--seconds")
            seconds = juce::String (argv[i + 1]).getDoubleValue();
        else if (option == "--scale")
            scale = juce::String (argv[i + 1]).getFloatValue();
        else if (option == "--json")
            jsonFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i + 1]);
    }

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::fprintf (stderr, "no X display (run under xvfb-run -a)\n");
        return 5;
    }

    XSetErrorHandler (ignoreXErrors);

    TremoloProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    AudioThread audio (processor);
    audio.startThread();

    // Open to first paint: the first editor of the process, then the median of four more.
    std::vector<double> later;
    double first = -1.0;

    for (int i = 0; i < 5; ++i)
    {
        auto opened = open (processor, scale);

        if (i == 0)
            first = opened.msToFirstPaint;
        else
            later.push_back (opened.msToFirstPaint);

        runMessageLoop (100.0);
        close (processor, opened);
    }

    std::sort (later.begin(), later.end());

    // Idle: the editor open, the meters moving.
    auto opened = open (processor, scale);
    runMessageLoop (500.0);

    const auto paintsBefore = opened.window->paints;
    const auto wallStart = juce::Time::getMillisecondCounterHiRes();
    const auto messageStart = threadSeconds();
    const auto processStart = processSeconds();
    const auto audioStart = audio.cpuSeconds.load();
    const auto xStart = xServerSeconds();

    runMessageLoop (seconds * 1000.0);

    const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
    const auto messagePercent = 100.0 * (threadSeconds() - messageStart) / wall;
    const auto processPercent = 100.0 * ((processSeconds() - processStart) - (audio.cpuSeconds.load() - audioStart)) / wall;
    const auto xEnd = xServerSeconds();
    const auto xPercent = xStart >= 0.0 && xEnd >= 0.0 ? 100.0 * (xEnd - xStart) / wall : -1.0;
    const auto paintsPerSecond = (opened.window->paints - paintsBefore) / wall;
    const auto meters = processor.levels[0].load() > 0.0f && processor.levels[1].load() > 0.0f;

    close (processor, opened);
    audio.stopThread (2000);

    std::printf ("editor at scale %.2f (%d x %d pixels)\n", (double) scale, juce::roundToInt (530.0f * scale), juce::roundToInt (400.0f * scale));
    std::printf ("editor open to first paint: %.1f ms (first in the process), %.1f ms (median of the next %d)\n", first, later[later.size() / 2], (int) later.size());
    std::printf ("editor idle over %.1f s with both meters moving (%s): message thread %.2f %% of a core, "
                 "whole process less the audio thread %.2f %%, X server %.2f %%; %.1f window paints per second\n",
                 wall, meters ? "levels non-zero" : "LEVELS ZERO", messagePercent, processPercent, xPercent, paintsPerSecond);

    if (jsonFile != juce::File())
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("scale", scale);
        object->setProperty ("firstOpenToFirstPaintMs", first);
        object->setProperty ("openToFirstPaintMs", later[later.size() / 2]);
        object->setProperty ("idleSeconds", wall);
        object->setProperty ("idleMessageThreadPercent", messagePercent);
        object->setProperty ("idleProcessPercent", processPercent);
        object->setProperty ("idleXServerPercent", xPercent);
        object->setProperty ("paintsPerSecond", paintsPerSecond);
        jsonFile.replaceWithText (juce::JSON::toString (juce::var (object)));
    }

    return meters ? 0 : 1;
}
