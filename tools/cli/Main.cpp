// vyx-host: a command-line VST3 host for trying a built plug-in bundle the way a DAW loads it.

#include "AudioFiles.h"
#include "HostedPlugin.h"
#include "InfoJson.h"
#include "Numbers.h"
#include "OutputFiles.h"
#include "Plot.h"
#include "ProgressLine.h"
#include "SavedState.h"
#include "Settings.h"
#include "Snapshot.h"
#include "Vst3Interfaces.h"
#include "Vst3Module.h"

#include <iostream>

#if JUCE_WINDOWS
    #include <array>
    #include <cstring>
    #include <cwchar>
    #include <streambuf>

    #include <windows.h>
#endif

namespace
{
    using namespace vyx::host;

    const char* const usage =
        "usage:\n"
        "  vyx-host info BUNDLE\n"
        "  vyx-host render BUNDLE IN OUT [options]\n"
        "  vyx-host render BUNDLE --signal sine:FREQ|noise|impulse [--seconds S] [--sample-rate SR] OUT [options]\n"
        "  vyx-host plot BUNDLE OUT.png [--program N|NAME] [--set ID=VALUE]... [--seconds S]\n"
        "  vyx-host snapshot BUNDLE OUT.png [--size WxH] [--scale S] [--hold SECONDS]\n"
        "  vyx-host --version\n"
        "render reads WAV, AIFF, FLAC, Ogg Vorbis, Ogg Opus, MP3, W64, CAF and AU, and writes by OUT's\n"
        "  extension: .wav (32-bit float), .aif/.aiff or .flac (24-bit), .ogg (Vorbis) or .opus,\n"
        "  at the input's rate and channels\n"
        "render options:\n"
        "  --program N|NAME   select a factory program first\n"
        "  --set ID=VALUE     set a parameter (VST3 ID or title; value in its shown units), repeatable\n"
        "  --block N          block size (default 512)\n"
        "  --host-bypass      process through the host's bypass\n"
        "  --load-state FILE  restore a component state first (before --program and --set)\n"
        "  --save-state FILE  write the component state after the render\n";

    /** The exit code for each kind of failure; the manual page lists them. */
    int exitCodeFor (ErrorKind kind)
    {
        switch (kind)
        {
            case ErrorKind::usage: return 2;
            case ErrorKind::plugin: return 3;
            case ErrorKind::io: return 4;
            case ErrorKind::editor: return 5;
            case ErrorKind::interrupted: return getInterruptedExitCode();
        }

        return 1;
    }

    juce::File toFile (const juce::String& path)
    {
        // A relative path is taken from the working directory, while an absolute one is used as it
        // stands.
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    //==============================================================================
    /** A command's arguments: the positional ones, and the options it accepts. */
    struct Arguments
    {
        juce::StringArray positional;
        juce::String program, signal, size, loadState, saveState;
        juce::StringArray sets;
        std::optional<double> seconds, sampleRate, scale, hold;
        int blockSize = 512;
        bool hostBypass = false;
    };

    Expected<double> parseOptionNumber (const juce::String& option, const juce::String& text)
    {
        // Only the form of the number is checked here. Its range is up to the command, since the
        // limits differ between commands.
        if (const auto number = parseNumber (text))
            return *number;

        return Error::usage (option + " needs a number, got '" + text + "'");
    }

    /** Reads the arguments after the command; any option not in `accepted` is an error. */
    Expected<Arguments> parseArguments (const juce::StringArray& args, const juce::StringArray& accepted)
    {
        Arguments a;

        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];

            if (! arg.startsWith ("--"))
            {
                a.positional.add (arg);
                continue;
            }

            if (! accepted.contains (arg))
                return Error::usage ("unknown option " + arg);

            if (arg == "--host-bypass")
            {
                a.hostBypass = true;
                continue;
            }

            if (i + 1 >= args.size())
                return Error::usage (arg + " needs a value");

            const auto value = args[++i];

            if (arg == "--program")
                a.program = value;
            else if (arg == "--set")
                a.sets.add (value);
            else if (arg == "--signal")
                a.signal = value;
            else if (arg == "--size")
                a.size = value;
            else if (arg == "--load-state")
                a.loadState = value;
            else if (arg == "--save-state")
                a.saveState = value;
            else if (arg == "--block")
            {
                const auto block = parseWholeNumber (value);

                if (! block || *block < 1 || *block > 65536)
                    return Error::usage ("--block must be a whole number from 1 to 65536");

                a.blockSize = *block;
            }
            else
            {
                const auto number = parseOptionNumber (arg, value);

                if (number.failed())
                    return number.getError();

                (arg == "--seconds" ? a.seconds : (arg == "--scale" ? a.scale : (arg == "--hold" ? a.hold : a.sampleRate))) = *number;
            }
        }

        return a;
    }

    //==============================================================================
    /** The bundle opened through the VST3 interfaces, and the settings a command asked for,
        resolved against its edit controller. */
    struct Resolved
    {
        // The order of the members matters: they are destroyed from last to first, so the
        // controller goes before the module that created it.
        juce::File bundle;
        std::unique_ptr<Vst3Module> module;
        std::unique_ptr<Vst3Instance> controller;
        std::vector<Setting> settings;
    };

    // Nothing is applied here. The settings are only looked up, so an unknown name or a bad value
    // is reported before the plug-in is loaded a second time for processing.
    Expected<Resolved> resolve (const juce::File& bundle, const Arguments& a)
    {
        auto module = Vst3Module::open (bundle);

        if (module.failed())
            return module.getError();

        // An early return below destroys the locals in reverse order, so here too the instance
        // goes before its module.
        auto controller = (*module)->createInstance();

        if (controller.failed())
            return controller.getError();

        // Programs and parameters are looked up the way a DAW's own lists show them: through the
        // edit controller's titles, value texts, step counts, program-change flag and program
        // list, which JUCE's hosting does not pass on as VST3 has them. What they resolve to, an
        // ID and a normalised value, is then sent through JUCE's hosting, which does the
        // processing (buses, activation, parameter queues) the way a DAW does.
        auto settings = resolveSettings (**controller, a.program, a.sets);

        if (settings.failed())
            return settings.getError();

        return Resolved { bundle, module.take(), controller.take(), settings.take() };
    }

    /** The plug-in loaded through JUCE's hosting, with the resolved settings applied. */
    Expected<std::unique_ptr<HostedPlugin>> loadWithSettings (const Resolved& resolved, double sampleRate, int blockSize, int numChannels,
                                                              const juce::MemoryBlock& savedState = {})
    {
        auto plugin = HostedPlugin::load (resolved.bundle, sampleRate, blockSize);

        if (plugin.failed())
            return plugin.getError();

        if (auto channels = (*plugin)->setChannelCount (numChannels); channels.failed())
            return channels.getError();

        // A saved state is restored as a DAW opens a project, before anything else is set.
        if (! savedState.isEmpty())
            if (auto restored = (*plugin)->setComponentState (savedState); restored.failed())
                return restored.getError();

        // The program goes first, so that --set values override what it sets.
        for (const auto& setting : resolved.settings)
        {
            if (auto applied = (*plugin)->apply (setting); applied.failed())
                return applied.getError();

            std::cout << "set " << setting.description << std::endl;
        }

        return plugin;
    }

    juce::String describeSettings (const SavedState& state)
    {
        // Gives one line of `id=value` parts in the order of the saved tree, followed by the
        // wrapper's own bypass. These are the values the plug-in stored, not the ones asked for.
        // If the state has no `Bypass` property, nothing follows the last equals sign.
        juce::StringArray parts;

        for (const auto& child : state.pluginTree)
            parts.add (child["id"].toString() + "=" + child["value"].toString());

        parts.add ("host bypass=" + state.privateData["Bypass"].toString());
        return parts.joinIntoString (" ");
    }

    /** "VYX TREMOLO: Auto-Pan (Rate 2.00 Hz, Depth 80%, Stereo 100%, Bypass Off)" */
    juce::String describeForTitle (const Resolved& resolved, HostedPlugin& plugin)
    {
        using Flags = Steinberg::Vst::ParameterInfo;
        juce::StringArray values;

        // The flags come from the VST3 controller and the texts from the plug-in that does the
        // processing, matched by ID. The controller has not had the settings applied, so its own
        // values would not be the ones in use. A parameter is left out as soon as one of the four
        // flags is set.
        for (const auto& p : resolved.controller->getParameters())
            if ((p.flags & (Flags::kIsProgramChange | Flags::kIsBypass | Flags::kIsHidden | Flags::kIsReadOnly)) == 0)
                values.add (p.title + " " + plugin.getParameterText (p.id));

        auto title = plugin.getInstance().getName();

        // Only what follows the first equals sign is added, so a description ending in "=
        // Auto-Pan" gives ": Auto-Pan". With no program chosen, the title goes straight from the
        // name to the values.
        for (const auto& setting : resolved.settings)
            if (setting.isProgramChange)
                title << ": " << setting.description.fromFirstOccurrenceOf (" = ", false, false);

        return title + " (" + values.joinIntoString (", ") + ")";
    }

    //==============================================================================
    Status runInfo (const juce::StringArray& args)
    {
        // This command takes no options and does not go through `parseArguments`, so a single
        // argument starting with dashes would be treated as a path.
        if (args.size() != 1)
            return Error::usage ("info needs exactly one BUNDLE");

        auto module = Vst3Module::open (toFile (args[0]));

        if (module.failed())
            return module.getError();

        auto instance = (*module)->createInstance();

        if (instance.failed())
            return instance.getError();

        // The `false` spreads the JSON over several lines, and the 8 limits the decimal places of
        // its numbers.
        std::cout << juce::JSON::toString (describeModule (**module, **instance), false, 8) << std::endl;
        return Status::ok();
    }

    /** The state --load-state names, or nothing without one. */
    Expected<juce::MemoryBlock> readSavedState (const Arguments& a)
    {
        juce::MemoryBlock savedState;

        if (a.loadState.isNotEmpty())
        {
            const auto stateFile = toFile (a.loadState);

            if (! stateFile.existsAsFile() || ! stateFile.loadFileAsData (savedState) || savedState.isEmpty())
                return Error::io ("cannot read the saved state: " + stateFile.getFullPathName());
        }

        return savedState;
    }

    /** What render takes in: the generated signal --signal names, or the input file. */
    Expected<std::unique_ptr<AudioInput>> openRenderInput (const Arguments& a, const juce::File& inputFile)
    {
        if (a.signal.isEmpty())
            return openAudioFile (inputFile);

        auto signal = generateSignal (a.signal, a.seconds.value_or (2.0), a.sampleRate.value_or (48000.0));

        if (signal.failed())
            return signal.getError();

        return makeInput (signal.take());
    }

    /** Writes the plug-in's state where --save-state names, replacing the file only when whole. */
    Status saveStateFile (const juce::File& file, const juce::MemoryBlock& state)
    {
        const auto saveState = [&] (const juce::File& temporary)
        {
            juce::FileOutputStream out (temporary);
            const auto written = out.openedOk() && out.write (state.getData(), state.getSize());
            out.flush();

            return written && out.getStatus().wasOk() ? Status::ok()
                                                      : Status (Error::io ("cannot write the state: " + file.getFullPathName()));
        };

        return replaceFile (file, saveState);
    }

    /** What render tells of a finished render: the input, the levels in and out, the output. */
    struct RenderReport
    {
        juce::String inputName;
        int numChannels = 0;
        double sampleRate = 0.0;
        juce::int64 frames = 0;
        LevelMeter inputLevel, outputLevel;
    };

    void printRenderReport (const RenderReport& r, const juce::File& outputFile, const OutputFormat& format)
    {
        std::cout << "input:  " << r.inputName << ", " << r.numChannels << " ch, " << r.sampleRate << " Hz, "
                  << r.frames << " samples" << std::endl
                  << "input peak:  " << describePeak (r.inputLevel.getPeak()) << std::endl
                  << "output peak: " << describePeak (r.outputLevel.getPeak()) << std::endl
                  << "input RMS:   " << describePeak (r.inputLevel.getRms()) << std::endl
                  << "output RMS:  " << describePeak (r.outputLevel.getRms()) << std::endl
                  << "wrote " << outputFile.getFullPathName() << " (" << format.description << ")" << std::endl;
    }

    Status runRender (const juce::StringArray& args)
    {
        const auto parsed = parseArguments (args, { "--program", "--set", "--block", "--host-bypass", "--signal", "--seconds", "--sample-rate", "--load-state", "--save-state" });

        if (parsed.failed())
            return parsed.getError();

        const auto& a = *parsed;
        const auto generated = a.signal.isNotEmpty();
        const auto expected = generated ? 2 : 3;

        if (a.positional.size() != expected)
            return Error::usage (generated ? "render with --signal needs BUNDLE OUT" : "render needs BUNDLE IN OUT (or --signal in place of IN)");

        if (! generated && (a.seconds || a.sampleRate))
            return Error::usage ("--seconds and --sample-rate only go with --signal");

        const auto bundle = toFile (a.positional[0]);
        const auto inputFile = generated ? juce::File() : toFile (a.positional[1]);
        const auto outputFile = toFile (a.positional[expected - 1]);

        // Known before anything is loaded or rendered: what OUT will be, and that it can be made.
        const auto format = findOutputFormat (outputFile);

        if (format.failed())
            return format.getError();

        // Nothing the user has is lost: the output is never the input, nor a file they may not write.
        if (auto writable = checkCanWrite (outputFile, { inputFile }); writable.failed())
            return writable;

        const auto savedState = readSavedState (a);

        if (savedState.failed())
            return savedState.getError();

        if (a.saveState.isNotEmpty())
            if (auto writable = checkCanWrite (toFile (a.saveState), { inputFile, outputFile, a.loadState.isNotEmpty() ? toFile (a.loadState) : juce::File() }); writable.failed())
                return writable;

        auto resolved = resolve (bundle, a);

        if (resolved.failed())
            return resolved.getError();

        auto opened = openRenderInput (a, inputFile);

        if (opened.failed())
            return opened.getError();

        const auto input = opened.take();
        auto loaded = loadWithSettings (*resolved, input->getSampleRate(), a.blockSize, input->getNumChannels(), *savedState);

        if (loaded.failed())
        {
            // A channel count the plug-in refuses is the input file's: the message names it.
            if (loaded.getError().kind == ErrorKind::io && ! generated)
                return Error::io (loaded.getErrorMessage() + ": " + inputFile.getFullPathName());

            return loaded.getError();
        }

        auto plugin = loaded.take();
        RenderReport report;
        report.inputName = generated ? a.signal : inputFile.getFullPathName();
        report.numChannels = input->getNumChannels();
        report.sampleRate = input->getSampleRate();
        juce::MemoryBlock state;

        // The input streams through the plug-in into the output file block by block: memory does
        // not grow with the file's length, and a failure part way leaves no output behind.
        const auto produce = [&] (const BlockWriter& write)
        {
            vyx::cli::ProgressLine progress ("rendering " + juce::String ((double) input->getLength() / input->getSampleRate(), 1) + " s of audio");

            const auto readIn = [&] (const juce::AudioBuffer<float>& block, int numSamples)
            {
                report.inputLevel.add (block, numSamples);
                report.frames += numSamples;
                return Status::ok();
            };

            const auto writeOut = [&] (const juce::AudioBuffer<float>& block, int numSamples)
            {
                report.outputLevel.add (block, numSamples);
                return write (block, numSamples);
            };

            const auto showProgress = [&] (juce::int64 done, juce::int64 total)
            { progress.update (done, total); };

            if (auto rendered = render (*plugin, *input, a.hostBypass, { readIn, writeOut, showProgress }); rendered.failed())
                return rendered;

            if (report.frames == 0)
                return Status (Error::io ("cannot read audio file (holds no audio): " + inputFile.getFullPathName()));

            auto read = plugin->getComponentState();

            if (read.failed())
                return Status (read.getError());

            state = read.take();
            return Status::ok();
        };

        if (auto written = writeAudioFile (outputFile, input->getSampleRate(), input->getNumChannels(), produce); written.failed())
            return written;

        if (a.saveState.isNotEmpty())
            if (auto saved = saveStateFile (toFile (a.saveState), state); saved.failed())
                return saved;

        std::cout << "state: " << describeSettings (SavedState::parse (state)) << std::endl;
        plugin.reset();
        printRenderReport (report, outputFile, *format);
        return Status::ok();
    }

    Status runPlot (const juce::StringArray& args)
    {
        const auto parsed = parseArguments (args, { "--program", "--set", "--seconds" });

        if (parsed.failed())
            return parsed.getError();

        const auto& a = *parsed;

        if (a.positional.size() != 2)
            return Error::usage ("plot needs BUNDLE OUT.png");

        const auto seconds = a.seconds.value_or (2.0);

        if (! (seconds > 0.0 && seconds <= 60.0))
            return Error::usage ("--seconds must be above 0 and at most 60");

        const auto bundle = toFile (a.positional[0]);
        const auto outputFile = toFile (a.positional[1]);

        if (! getLastExtension (outputFile).equalsIgnoreCase (".png"))
            return Error::io ("cannot write " + outputFile.getFullPathName() + ": plot writes PNG images (name it .png)");

        if (auto writable = checkCanWrite (outputFile); writable.failed())
            return writable;

        // A constant 1 in, so that each output sample is the gain the plug-in applied.
        constexpr double sampleRate = 48000.0;
        const auto input = makeConstant (1.0f, 2, seconds, sampleRate);

        auto resolved = resolve (bundle, a);

        if (resolved.failed())
            return resolved.getError();

        auto plugin = loadWithSettings (*resolved, sampleRate, 512, 2);

        if (plugin.failed())
            return plugin.getError();

        const auto output = render (**plugin, input, false);
        const auto title = describeForTitle (*resolved, **plugin);

        GainCurves curves;
        curves.sampleRate = sampleRate;
        curves.left.assign (output.buffer.getReadPointer (0), output.buffer.getReadPointer (0) + output.buffer.getNumSamples());
        curves.right.assign (output.buffer.getReadPointer (1), output.buffer.getReadPointer (1) + output.buffer.getNumSamples());

        if (auto written = writePng (outputFile, drawGainPlot (curves, title)); written.failed())
            return written;

        std::cout << "plot: " << title << std::endl
                  << "wrote " << outputFile.getFullPathName() << std::endl;
        return Status::ok();
    }

    Status runSnapshot (const juce::StringArray& args)
    {
        const auto parsed = parseArguments (args, { "--size", "--scale", "--hold" });

        if (parsed.failed())
            return parsed.getError();

        const auto& a = *parsed;

        if (a.positional.size() != 2)
            return Error::usage ("snapshot needs BUNDLE OUT.png");

        std::optional<std::pair<int, int>> expectedSize;

        if (a.size.isNotEmpty())
        {
            const auto width = parseWholeNumber (a.size.upToFirstOccurrenceOf ("x", false, true));
            const auto height = parseWholeNumber (a.size.fromFirstOccurrenceOf ("x", false, true));

            if (! width || ! height || *width <= 0 || *height <= 0)
                return Error::usage ("--size needs WIDTHxHEIGHT, e.g. 530x400, got '" + a.size + "'");

            expectedSize = std::pair { *width, *height };
        }

        if (a.scale && ! (*a.scale >= 0.5 && *a.scale <= 4.0))
            return Error::usage ("--scale must be from 0.5 to 4");

        const auto bundle = toFile (a.positional[0]);
        const auto output = toFile (a.positional[1]);

        // Checks the path the same way as the other commands before opening a window.
        if (auto found = Vst3Module::findLibrary (bundle); found.failed())
            return found.getError();

        const auto hold = a.hold.value_or (0.0);

        if (! (hold >= 0.0 && hold <= 600.0))
            return Error::usage ("--hold must be from 0 to 600 seconds");

        // The screen's scale, as a DAW tells its plug-ins' views, unless --scale names another.
        const auto view = takeSnapshot (bundle, output, a.scale, hold);

        if (view.failed())
            return view.getError();

        std::cout << "view: " << view->width << " x " << view->height << (view->resizable ? ", resizable" : ", fixed size") << std::endl
                  << "wrote " << output.getFullPathName() << std::endl;

        // Held open, the window may have been used: what the plug-in holds when it closed.
        if (hold > 0.0)
            std::cout << "state: " << describeSettings (SavedState::parse (view->state)) << std::endl;

        if (! expectedSize)
            return Status::ok();

        const auto [width, height] = *expectedSize;

        if (view->width != width || view->height != height || view->resizable)
        {
            const auto shown = juce::String (view->width) + " x " + juce::String (view->height) + (view->resizable ? " and resizable" : "");
            return Error::editor ("the editor view is " + shown + ", expected a fixed " + juce::String (width) + " x " + juce::String (height));
        }

        return Status::ok();
    }

    Status run (const juce::StringArray& args)
    {
        // These are only recognised as the first argument; after a command, `--help` is an unknown
        // option or a path. Running without arguments prints the same text but ends as a usage
        // error with exit code 2, while asking for help gives 0.
        if (args.isEmpty() || args[0] == "--help" || args[0] == "-h")
        {
            std::cout << usage;
            return args.isEmpty() ? Status (Error::usage ("no command given")) : Status::ok();
        }

        if (args[0] == "--version")
        {
            std::cout << "vyx-host " VYX_VERSION "\n";
            return Status::ok();
        }

        const auto command = args[0];
        juce::StringArray rest (args);
        // The commands receive their arguments without the command's own name, so BUNDLE is at
        // index 0 for each of them.
        rest.remove (0);

        if (command == "info")
            return runInfo (rest);

        if (command == "render")
            return runRender (rest);

        if (command == "plot")
            return runPlot (rest);

        if (command == "snapshot")
            return runSnapshot (rest);

        return Error::usage ("unknown command '" + command + "'");
    }

    /** The one place where a failure becomes a message and an exit code. */
    int report (const Error& error)
    {
        // Errors go to standard error, which leaves standard output to the results, such as the
        // JSON of `info`.
        std::cerr << "vyx-host: error: " << error.message << std::endl;

        if (error.kind == ErrorKind::usage)
            std::cerr << "(vyx-host --help shows the usage)" << std::endl;

        return exitCodeFor (error.kind);
    }
} // namespace

namespace
{
    int runCommandLine (const juce::StringArray& args)
    {
        const juce::ScopedJuceInitialiser_GUI juce;

        try
        {
            const auto status = run (args);
            return status.failed() ? report (status.getError()) : 0;
        }
        catch (const std::bad_alloc&)
        {
            // The one exception the library lets through: an input too large to hold.
            return report (Error::io ("out of memory (is the input file too large?)"));
        }
    }

#if JUCE_WINDOWS
    /** Shows the program's UTF-8 text on a Windows console, written there as UTF-16
        (WriteConsoleW), whatever the console's code page: the C runtime would pass it on in the
        ANSI or OEM one, which has no place for most of the world's names. Pipes and files keep
        the UTF-8 bytes, as on Linux. */
    class ConsoleBuffer final : public std::streambuf
    {
    public:
        explicit ConsoleBuffer (HANDLE h)
            : console (h)
        {
        }

        ~ConsoleBuffer() override
        {
            sync();
        }

        static bool isConsole (HANDLE h)
        {
            DWORD mode = 0;
            return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode (h, &mode) != 0;
        }

    protected:
        //==============================================================================
        int sync() override
        {
            const auto complete = wholeCharacters();
            const auto text = juce::String::fromUTF8 (pending.data(), (int) complete);
            const auto* wide = text.toWideCharPointer();
            DWORD written = 0;
            WriteConsoleW (console, wide, (DWORD) std::wcslen (wide), &written, nullptr);
            pending.erase (0, complete);
            return 0;
        }

        std::streamsize xsputn (const char* text, std::streamsize length) override
        {
            pending.append (text, (size_t) length);

            if (std::memchr (text, '\n', (size_t) length) != nullptr)
                sync();

            return length;
        }

        int_type overflow (int_type c) override
        {
            if (! traits_type::eq_int_type (c, traits_type::eof()))
                pending.push_back (traits_type::to_char_type (c));

            return traits_type::not_eof (c);
        }

    private:
        /** The bytes up to the last whole UTF-8 sequence: one cut at the end waits for its rest. */
        size_t wholeCharacters() const
        {
            for (size_t back = 1; back <= juce::jmin ((size_t) 4, pending.size()); ++back)
            {
                const auto byte = (unsigned char) pending[pending.size() - back];

                if ((byte & 0xc0) != 0x80)
                {
                    const size_t needed = byte >= 0xf0 ? 4 : (byte >= 0xe0 ? 3 : (byte >= 0xc0 ? 2 : 1));
                    return needed > back ? pending.size() - back : pending.size();
                }
            }

            return pending.size();
        }

        HANDLE console;
        std::string pending;

        JUCE_DECLARE_NON_COPYABLE (ConsoleBuffer)
    };

    /** std::cout and std::cerr through a ConsoleBuffer each where they go to a console, for as
        long as it lives. */
    class ConsoleOutput final
    {
    public:
        ConsoleOutput()
        {
            redirect (std::cout, STD_OUTPUT_HANDLE, 0);
            redirect (std::cerr, STD_ERROR_HANDLE, 1);
        }

        ~ConsoleOutput()
        {
            std::cout.flush();
            std::cerr.flush();

            for (size_t i = 0; i < buffers.size(); ++i)
                if (buffers[i] != nullptr)
                    (i == 0 ? std::cout : std::cerr).rdbuf (previous[i]);
        }

    private:
        void redirect (std::ostream& stream, DWORD which, size_t index)
        {
            const auto handle = GetStdHandle (which);

            if (! ConsoleBuffer::isConsole (handle))
                return;

            stream.flush();
            buffers[index] = std::make_unique<ConsoleBuffer> (handle);
            previous[index] = stream.rdbuf (buffers[index].get());
        }

        std::array<std::unique_ptr<ConsoleBuffer>, 2> buffers;
        std::array<std::streambuf*, 2> previous {};

        JUCE_DECLARE_NON_COPYABLE (ConsoleOutput)
    };
#endif
} // namespace

#if JUCE_WINDOWS
// The arguments as Windows holds them, in UTF-16 (the program links with -municode): a narrow
// main would get them in the ANSI code page, which has no place for most of the world's names.
int wmain (int argc, wchar_t** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String (argv[i]));

    const ConsoleOutput console;
    return runCommandLine (args);
}
#else
int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return runCommandLine (args);
}
#endif
