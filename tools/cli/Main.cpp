// vyx-host: a command-line VST3 host for trying a built plug-in bundle the way a DAW loads it.

#include "AudioFiles.h"
#include "HostedPlugin.h"
#include "InfoJson.h"
#include "SavedState.h"
#include "Settings.h"
#include "Snapshot.h"
#include "Vst3Module.h"

#include <iostream>

namespace
{
    using namespace vyx::host;

    /** Exit codes, one per kind of failure. */
    enum ExitCode
    {
        success = 0,
        usageError = 2, // bad arguments, unknown program or parameter, value out of range
        pluginError = 3, // missing or non-VST3 path, a plug-in that fails to load
        audioError = 4, // unreadable input, unwritable output, unsupported channel count
        editorError = 5 // the editor view is missing, has the wrong size, or cannot be shown
    };

    const char* const usage =
        "usage:\n"
        "  vyx-host info BUNDLE\n"
        "  vyx-host render BUNDLE IN.wav OUT.wav [options]\n"
        "  vyx-host render BUNDLE --signal sine:FREQ|noise|impulse [--seconds S] [--sample-rate SR] OUT.wav [options]\n"
        "  vyx-host snapshot BUNDLE OUT.png\n"
        "render options:\n"
        "  --program N|NAME   select a factory program first\n"
        "  --set ID=VALUE     set a parameter (VST3 ID or title; value in its shown units), repeatable\n"
        "  --block N          block size (default 512)\n"
        "  --host-bypass      process through the host's bypass\n";

    /** Thrown for bad input; carries the message and the exit code. */
    struct Failure
    {
        ExitCode code;
        juce::String message;
    };

    [[noreturn]] void fail (ExitCode code, const juce::String& message)
    {
        throw Failure { code, message };
    }

    //==============================================================================
    struct RenderArguments
    {
        juce::File bundle, input, output;
        juce::String signal, program;
        juce::StringArray sets;
        double seconds = 2.0, sampleRate = 48000.0;
        bool secondsGiven = false, sampleRateGiven = false, hostBypass = false;
        int blockSize = 512;
    };

    double parseNumber (const juce::String& option, const juce::String& text)
    {
        if (! text.containsOnly ("0123456789.eE+-") || ! text.containsAnyOf ("0123456789"))
            fail (usageError, option + " needs a number, got '" + text + "'");

        return text.getDoubleValue();
    }

    juce::File toFile (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    RenderArguments parseRenderArguments (const juce::StringArray& args)
    {
        RenderArguments r;
        juce::StringArray positional;

        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            const auto next = [&]
            {
                if (i + 1 >= args.size())
                    fail (usageError, arg + " needs a value");

                return args[++i];
            };

            if (arg == "--program")
                r.program = next();
            else if (arg == "--set")
                r.sets.add (next());
            else if (arg == "--block")
            {
                const auto value = parseNumber (arg, next());

                if (value < 1.0 || value > 65536.0 || value != std::floor (value))
                    fail (usageError, "--block must be a whole number from 1 to 65536");

                r.blockSize = (int) value;
            }
            else if (arg == "--host-bypass")
                r.hostBypass = true;
            else if (arg == "--signal")
                r.signal = next();
            else if (arg == "--seconds")
            {
                r.seconds = parseNumber (arg, next());
                r.secondsGiven = true;
            }
            else if (arg == "--sample-rate")
            {
                r.sampleRate = parseNumber (arg, next());
                r.sampleRateGiven = true;
            }
            else if (arg.startsWith ("--"))
                fail (usageError, "unknown option " + arg);
            else
                positional.add (arg);
        }

        const auto expected = r.signal.isEmpty() ? 3 : 2;

        if (positional.size() != expected)
            fail (usageError, r.signal.isEmpty() ? "render needs BUNDLE IN.wav OUT.wav (or --signal in place of IN.wav)"
                                                 : "render with --signal needs BUNDLE OUT.wav");

        if (r.signal.isEmpty() && (r.secondsGiven || r.sampleRateGiven))
            fail (usageError, "--seconds and --sample-rate only go with --signal");

        r.bundle = toFile (positional[0]);
        r.output = toFile (positional[expected - 1]);

        if (r.signal.isEmpty())
            r.input = toFile (positional[1]);

        return r;
    }

    //==============================================================================
    std::unique_ptr<Vst3Module> openModule (const juce::File& bundle)
    {
        juce::String error;
        auto module = Vst3Module::open (bundle, error);

        if (module == nullptr)
            fail (pluginError, error);

        return module;
    }

    std::unique_ptr<Vst3Instance> createInstance (const Vst3Module& module)
    {
        juce::String error;
        auto instance = module.createInstance (error);

        if (instance == nullptr)
            fail (pluginError, error);

        return instance;
    }

    juce::String describeSettings (const SavedState& state)
    {
        juce::StringArray parts;

        for (const auto& child : state.pluginTree)
            parts.add (child["id"].toString() + "=" + child["value"].toString());

        parts.add ("host bypass=" + state.privateData["Bypass"].toString());
        return parts.joinIntoString (" ");
    }

    int runInfo (const juce::StringArray& args)
    {
        if (args.size() != 1)
            fail (usageError, "info needs exactly one BUNDLE");

        auto module = openModule (toFile (args[0]));
        auto instance = createInstance (*module);

        auto description = describeModule (*module, *instance);
        std::cout << juce::JSON::toString (description, false, 8) << std::endl;
        return success;
    }

    int runRender (const juce::StringArray& args)
    {
        const auto r = parseRenderArguments (args);

        auto module = openModule (r.bundle);
        std::vector<Setting> settings;

        {
            auto probe = createInstance (*module);
            juce::String error;

            if (r.program.isNotEmpty())
            {
                const auto program = resolveProgram (*probe, r.program, error);

                if (! program)
                    fail (usageError, error);

                settings.push_back (*program);
            }

            for (const auto& assignment : r.sets)
            {
                const auto setting = resolveParameter (*probe, assignment, error);

                if (! setting)
                    fail (usageError, error);

                settings.push_back (*setting);
            }
        }

        juce::String error;
        const auto input = r.signal.isNotEmpty() ? generateSignal (r.signal, r.seconds, r.sampleRate, error)
                                                 : readAudioFile (r.input, error);

        if (! input)
            fail (r.signal.isNotEmpty() ? usageError : audioError, error);

        auto plugin = HostedPlugin::load (r.bundle, input->sampleRate, r.blockSize, error);

        if (plugin == nullptr)
            fail (pluginError, error);

        if (! plugin->setChannelCount (input->buffer.getNumChannels(), error))
            fail (audioError, error);

        // A program is only applied when it differs from the current one, and a fresh
        // instance's current program is the first, holding the parameter defaults. So
        // step to another program first: the one asked for is then applied in full.
        if (r.program.isNotEmpty())
        {
            const auto& program = settings.front();
            plugin->apply ({ program.id, program.normalised < 0.5 ? 1.0 : 0.0, {} });
        }

        // The program goes first, so that --set values override what it sets.
        for (const auto& setting : settings)
        {
            if (! plugin->apply (setting))
                fail (pluginError, "JUCE's hosting lists no parameter with ID " + juce::String (setting.id));

            std::cout << "set " << setting.description << std::endl;
        }

        const auto output = render (*plugin, *input, r.hostBypass);
        std::cout << "state: " << describeSettings (SavedState::parse (plugin->getComponentState())) << std::endl;
        plugin.reset();

        if (! writeFloatWav (r.output, output, error))
            fail (audioError, error);

        std::cout << "input:  " << (r.signal.isNotEmpty() ? r.signal : r.input.getFullPathName())
                  << ", " << input->buffer.getNumChannels() << " ch, " << input->sampleRate << " Hz, "
                  << input->buffer.getNumSamples() << " samples" << std::endl
                  << "input peak:  " << describePeak (getPeak (input->buffer)) << std::endl
                  << "output peak: " << describePeak (getPeak (output.buffer)) << std::endl
                  << "input RMS:   " << describePeak (getRms (input->buffer)) << std::endl
                  << "output RMS:  " << describePeak (getRms (output.buffer)) << std::endl
                  << "wrote " << r.output.getFullPathName() << " (32-bit float WAV)" << std::endl;
        return success;
    }

    int runSnapshot (const juce::StringArray& args)
    {
        if (args.size() != 2)
            fail (usageError, "snapshot needs BUNDLE OUT.png");

        const auto bundle = toFile (args[0]);
        const auto output = toFile (args[1]);

        // Checks the path the same way as the other commands before opening a window.
        openModule (bundle);

        const auto result = takeSnapshot (bundle, output);

        if (result.failed())
            fail (editorError, result.getErrorMessage());

        std::cout << "wrote " << output.getFullPathName() << std::endl;
        return success;
    }

    int run (const juce::StringArray& args)
    {
        if (args.isEmpty() || args[0] == "--help" || args[0] == "-h")
        {
            std::cout << usage;
            return args.isEmpty() ? usageError : success;
        }

        const auto command = args[0];
        juce::StringArray rest (args);
        rest.remove (0);

        if (command == "info")
            return runInfo (rest);

        if (command == "render")
            return runRender (rest);

        if (command == "snapshot")
            return runSnapshot (rest);

        fail (usageError, "unknown command '" + command + "'");
    }
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const juce::ScopedJuceInitialiser_GUI juce;

    try
    {
        return run (args);
    }
    catch (const Failure& failure)
    {
        std::cerr << "vyx-host: error: " << failure.message << std::endl;

        if (failure.code == usageError)
            std::cerr << "(vyx-host --help shows the usage)" << std::endl;

        return failure.code;
    }
    catch (const std::bad_alloc&)
    {
        std::cerr << "vyx-host: error: out of memory (is the input file too large?)" << std::endl;
        return audioError;
    }
    catch (const std::exception& e)
    {
        std::cerr << "vyx-host: error: " << e.what() << std::endl;
        return 1;
    }
}
