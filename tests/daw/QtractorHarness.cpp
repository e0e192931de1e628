/*
 * Runs Qtractor in a root of its own beside a JACK server and the probe client, and exchanges
 * sessions, plug-in state and recordings with it through files. A Sandbox lays out a fresh folder
 * with a copy of the plug-in and Qtractor's settings, and wraps commands so that they run in the
 * root; sessionXml makes the session to open there. An Instance then starts the script in that
 * sandbox, and waitUntilReady has to succeed before record is called, as the probe answers
 * requests only once it is connected. encodeState and savedState are the two directions of one
 * state format.
 */
#include "QtractorHarness.h"

#include <juce_data_structures/juce_data_structures.h>

#include <set>

namespace dawtest::qtractor
{
    namespace
    {
        // A path inside the root, not on the build machine: scan passes it through inRoot.
        const juce::String scanner = "/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan";

        /** What a run in the root starts with: JACK's dummy backend at the tests' rate, in
            synchronous mode (the server waits for every client each period, so that a late
            period is late, never lost) and with a long client time-out, for a loaded machine;
            then vyx-jack-probe, and once it has reached the server, Qtractor (which would
            otherwise start a server of its own). Its arguments: the probe, the sandbox, what to
            preload into Qtractor, the display and the session file. */
        const juce::String qtractorScript = R"sh(
probe="$1" folder="$2" preload="$3" display="$4" session="$5"
jackd --no-realtime --sync --timeout 5000 -d dummy -r 48000 -p 512 >"$folder/jackd.log" 2>&1 &
"$probe" "$folder/probe" 0.5 >"$folder/probe.log" 2>&1 &
waited=0
while [ ! -e "$folder/probe/server" ]; do
    waited=$((waited + 1))
    [ "$waited" -lt 600 ] || { echo "the JACK server did not start:"; cat "$folder/jackd.log"; exit 90; }
    sleep 0.05
done
DISPLAY="$display" JACK_NO_START_SERVER=1 LD_PRELOAD="$preload" exec qtractor "$session"
)sh";

        // The archive copy keeps modification times, permissions and symbolic links. A failed copy
        // is a fatal failure but only leaves this function: the Sandbox constructor goes on after
        // it.
        void copyTimesKept (const juce::File& from, const juce::File& to)
        {
            const auto command = "cp -a " + from.getFullPathName().quoted() + " " + to.getFullPathName().quoted();
            ASSERT_EQ (std::system (command.toRawUTF8()), 0) << command;
        }

        // The first direct child TAG whose ATTRIBUTE equals VALUE, or null. A null parent gives
        // null too, so savedState can chain look-ups and test only the last one.
        juce::XmlElement* findChild (juce::XmlElement* parent, const juce::String& tag, const juce::String& attribute, const juce::String& value)
        {
            if (parent != nullptr)
                for (auto* child : parent->getChildWithTagNameIterator (tag))
                    if (child->getStringAttribute (attribute) == value)
                        return child;

            return nullptr;
        }
    } // namespace

    //==============================================================================
    const juce::String& release()
    {
        // Read once per process, so that the folder names, the root and the expected host faults
        // agree throughout. The sandbox "editor" is in qtractor-editor under trixie, and in
        // qtractor-forky-editor under forky.
        static const auto chosen = juce::SystemStats::getEnvironmentVariable ("VYX_QTRACTOR_RELEASE", "trixie");
        return chosen;
    }

    juce::StringArray hostFaults()
    {
        if (release() == "forky")
            return { "juce_audio_plugin_client_VST3.cpp:3385" }; // activateBus: "The host is misbehaving!"

        return {};
    }

    //==============================================================================
    Sandbox::Sandbox (const juce::String& name)
        : root (juce::File (VYX_DAW_SANDBOX).getChildFile ("qtractor-" + (release() == "trixie" ? name : release() + "-" + name))),
          home (root.getChildFile ("home"))
    {
        // Whatever an earlier run left under the same name goes first, so this run's logs and
        // pictures stay until the next Sandbox of that name is made.
        root.deleteRecursively();
        const auto plugins = root.getChildFile ("vst3");
        makeFolder (plugins);
        bundleCopy = plugins.getChildFile (bundle().getFileName());
        copyTimesKept (bundle(), bundleCopy);

        // No autosave, and Qtractor's output where the test reads it rather than in its own
        // messages window.
        const auto configuration = home.getChildFile (".config/rncbc.org/Qtractor.conf");
        configuration.getParentDirectory().createDirectory();
        // Written in QSettings' ini form, where a backslash divides a group from its key. The file
        // is in the home folder that inRoot hands over with --home, so it has to be there before
        // the first run.
        configuration.replaceWithText ("[Options]\n"
                                       "Display\\StdoutCapture=false\n"
                                       "Display\\ConfirmRemove=false\n"
                                       "\n"
                                       "[AutoSave]\n"
                                       "Enabled=false\n"
                                       "\n"
                                       "[Plugins]\n"
                                       "Vst3Paths=" +
                                       plugins.getFullPathName() + "\n");
    }

    // The binary's place in a VST3 bundle on 64-bit Linux: for Name.vst3 it is
    // Name.vst3/Contents/x86_64-linux/Name.so.
    juce::File Sandbox::pluginLibrary() const
    {
        return bundleCopy.getChildFile ("Contents/x86_64-linux").getChildFile (bundleCopy.getFileNameWithoutExtension() + ".so");
    }

    juce::StringArray Sandbox::inRoot (const juce::StringArray& command) const
    {
        juce::StringArray result { VYX_BASH, VYX_HOSTROOT_SCRIPT, "--release", release(), "run", "--home", home.getFullPathName() };
        // A set, as the helper files below may share a folder, which is then bound once. The X
        // socket folder is how a program in the root reaches the test's screen.
        std::set<juce::String> binds { root.getFullPathName(), "/tmp/.X11-unix" };

        for (auto* file : { VYX_DAW_CRASH_REPORT, VYX_ALSA_SEQUENCER_STAND_IN, VYX_JACK_PROBE })
            binds.insert (juce::File (file).getParentDirectory().getFullPathName());

        // A folder that does not exist is left out, such as the X socket folder where no X server
        // has run.
        for (const auto& bind : binds)
            if (juce::File (bind).isDirectory())
                result.addArray ({ "--bind", bind });

        // Ends the wrapper's own options, so that the command's, such as sh -c, are left to the
        // command.
        result.add ("--");
        result.addArray (command);
        return result;
    }

    Run Sandbox::scan() const
    {
        // The scanner reads what to scan from its standard input, one "VST3:path" line. The second
        // "sh" is the shell's $0, which makes the library $1, the preload $2 and the scanner $3;
        // being quoted there, paths may have spaces.
        const auto command = inRoot ({ "sh", "-c", "printf 'VST3:%s\\n' \"$1\" | LD_PRELOAD=\"$2\" exec \"$3\"", "sh", pluginLibrary().getFullPathName(),
                                       VYX_DAW_CRASH_REPORT, scanner });
        Process process (command, currentEnvironment(), root.getChildFile ("scan.log"));

        // A scanner that hangs is ended after a minute, so that the result below can still be
        // reported with its output.
        if (process.started() && ! process.waitForExit (60000))
            process.kill();

        auto run = process.result();
        expectNoPluginChecks (run, "qtractor_plugin_scan", hostFaults());
        return run;
    }

    //==============================================================================
    juce::String sessionXml (const juce::File& sessionFolder, const juce::File& pluginLibrary, const juce::String& state, bool active)
    {
        juce::XmlElement session ("session");
        session.setAttribute ("name", "vyx");
        session.setAttribute ("version", "Qtractor 1.5.4");

        auto* properties = session.createNewChildElement ("properties");
        properties->createNewChildElement ("directory")->addTextElement (sessionFolder.getFullPathName());
        // The jackd line in qtractorScript spells the rate out as 48000: a change of sampleRate
        // has to be made there too.
        properties->createNewChildElement ("sample-rate")->addTextElement (juce::String (sampleRate));

        auto* track = session.createNewChildElement ("tracks")->createNewChildElement ("track");
        track->setAttribute ("name", "T");
        track->setAttribute ("type", "audio");

        auto* trackProperties = track->createNewChildElement ("properties");
        // Both ends are the Master bus, whose ports the probe connects to.
        trackProperties->createNewChildElement ("input-bus")->addTextElement ("Master");
        trackProperties->createNewChildElement ("output-bus")->addTextElement ("Master");
        // Monitoring is on because the track has no clips: the live input is all that reaches the
        // plug-in.
        track->createNewChildElement ("state")->createNewChildElement ("monitor")->addTextElement ("1");

        auto* plugin = track->createNewChildElement ("plugins")->createNewChildElement ("plugin");
        plugin->setAttribute ("type", "VST3");
        plugin->createNewChildElement ("filename")->addTextElement (pluginLibrary.getFullPathName());
        plugin->createNewChildElement ("index")->addTextElement ("0");
        plugin->createNewChildElement ("activated")->addTextElement (active ? "1" : "0");

        // With no state given, the element is left out and the plug-in starts with its default
        // values.
        if (state.isNotEmpty())
        {
            auto* config = plugin->createNewChildElement ("configs")->createNewChildElement ("config");
            config->setAttribute ("key", "state");
            config->addTextElement (state);
        }

        juce::XmlElement::TextFormat format;
        format.dtd = "<!DOCTYPE qtractorSession>";
        return session.toString (format);
    }

    juce::String encodeState (Settings settings)
    {
        juce::ValueTree tree ("PARAMETERS");

        // One PARAM child for each parameter, with its id and its plain value (a depth of 60 is
        // 60, not 0.6).
        for (const auto& [id, value] : { std::pair { "rate", settings.rate }, std::pair { "depth", settings.depth }, std::pair { "stereo", settings.stereo } })
            tree.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", value } }), nullptr);

        juce::MemoryOutputStream plain;
        tree.writeToStream (plain);

        // Qt's qCompress: the plain size, big-endian, then a zlib stream.
        juce::MemoryOutputStream compressed;
        // For a plain size of 300 bytes these four are 00 00 01 2C. They go in before the
        // compressor writes to the same stream.
        compressed.writeIntBigEndian ((int) plain.getDataSize());

        {
            // The scope matters: the compressor writes out the last of its data when destroyed,
            // and the base64 text below needs the whole stream.
            juce::GZIPCompressorOutputStream zlib (compressed, 9);
            zlib.write (plain.getData(), plain.getDataSize());
        }

        return juce::Base64::toBase64 (compressed.getData(), compressed.getDataSize());
    }

    // Undoes encodeState's packing, up to the plain bytes of the tree. The block is empty if the
    // file is not whole XML or has no such state, so a test can poll the file while Qtractor is
    // still writing it.
    juce::MemoryBlock savedState (const juce::File& sessionFile)
    {
        const auto xml = juce::parseXML (sessionFile);

        if (xml == nullptr)
            return {};

        auto* tracks = xml->getChildByName ("tracks");
        // "T" is the name sessionXml gives its one track.
        auto* track = findChild (tracks, "track", "name", "T");
        auto* plugins = track != nullptr ? track->getChildByName ("plugins") : nullptr;
        auto* plugin = findChild (plugins, "plugin", "type", "VST3");
        auto* config = findChild (plugin != nullptr ? plugin->getChildByName ("configs") : nullptr, "config", "key", "state");

        if (config == nullptr)
            return {};

        // Qtractor breaks the base64 text into indented lines.
        const auto text = config->getAllSubText().removeCharacters (" \t\r\n");
        juce::MemoryOutputStream compressed;

        // Four bytes or fewer would be the size alone, with no zlib stream after it.
        if (! juce::Base64::convertFromBase64 (compressed, text) || compressed.getDataSize() <= 4)
            return {};

        // Starts after the four size bytes, and reads them in place without a copy, so the
        // compressed stream has to outlive this one.
        juce::MemoryInputStream source (static_cast<const char*> (compressed.getData()) + 4, compressed.getDataSize() - 4, false);
        juce::GZIPDecompressorInputStream zlib (source);
        juce::MemoryBlock state;
        zlib.readIntoMemoryBlock (state);
        return state;
    }

    //==============================================================================
    Instance::Instance (const Sandbox& owner, const VirtualScreen& virtualScreen, const juce::File& session, const juce::String& logName)
        : sandbox (owner),
          screen (virtualScreen),
          sessionFile (session),
          probeFolder (owner.folder ("probe"))
    {
        // Every run finds the probe's folder empty, so that what it finds there is its own.
        probeFolder.deleteRecursively();
        // A leftover "server" file would let the script start Qtractor before JACK is up, and an
        // old capture-1.wav would pass for this run's first recording. The probe does not create
        // the folder itself.
        probeFolder.createDirectory();

        // The stand-in for the ALSA sequencer, and the crash report.
        const auto preload = juce::String (VYX_ALSA_SEQUENCER_STAND_IN) + " " + VYX_DAW_CRASH_REPORT;
        // The arguments after the second "sh" are the script's $1 to $5, in the order of its first
        // line. The script ends with exec, so this process becomes Qtractor and its exit status is
        // Qtractor's, or 90 if the JACK server did not start.
        qtractor = std::make_unique<Process> (sandbox.inRoot ({ "sh", "-c", qtractorScript, "sh", VYX_JACK_PROBE, sandbox.folder ({}).getFullPathName(), preload,
                                                                screen.displayName(), sessionFile.getFullPathName() }),
                                              currentEnvironment(), sandbox.folder (logName + ".log"));
    }

    bool Instance::waitUntilReady()
    {
        if (! qtractor->started())
        {
            failure = qtractor->result().output;
            return false;
        }

        const auto connected = probeFolder.getChildFile ("connected");
        const auto ready = waitUntil ([&]
                                      {
                                          // Stops the wait early when Qtractor has ended, so a
                                          // true result does not yet mean success: the window and
                                          // the probe's file are checked again afterwards.
                                          if (qtractor->waitForExit (0))
                                              return true;

                                          for (const auto& window : screen.topLevels (sessionFile.getFileName()))
                                              if (window.title.contains ("Qtractor"))
                                                  main = window;

                                          return main.id != 0 && connected.exists(); },
                                      120000);

        // Both are needed: the window for keys and clicks, the connection for sound.
        if (ready && main.id != 0 && connected.exists())
            return true;

        failure = (qtractor->waitForExit (0) ? "Qtractor ended (" + qtractor->result().describe() + ")"
                                             : juce::String ("Qtractor did not show the session with its Master bus connected")) +
                  ":\n" + qtractor->result().output + "\nvyx-jack-probe:\n" + sandbox.folder ("probe.log").loadFileAsString();
        return false;
    }

    // Recordings are numbered from 1, as the probe counts them, and it looks for one number at a
    // time, so each run's requests have to follow without a gap. FRAMES must be above 0: the probe
    // passes over a request for none.
    std::optional<vyx::host::Audio> Instance::record (int frames)
    {
        const auto name = "capture-" + juce::String (++recordings);
        const auto request = probeFolder.getChildFile (name + ".request");
        const auto wav = probeFolder.getChildFile (name + ".wav");

        // Written aside and renamed, so that the probe never reads half a request.
        const auto aside = probeFolder.getChildFile (name + ".part");
        aside.replaceWithText (juce::String (frames));

        if (! aside.moveFileTo (request))
        {
            ADD_FAILURE() << "cannot write " << request.getFullPathName();
            return {};
        }

        // The recording's own length plus 30 s: 24000 frames at 48000 Hz are given 30.5 s. The
        // file is looked for once more after the wait, which Qtractor's end also stops.
        if (! waitUntil ([&]
                         { return wav.existsAsFile() || qtractor->waitForExit (0); },
                         frames * 1000 / sampleRate + 30000) ||
            ! wav.existsAsFile())
        {
            ADD_FAILURE() << "vyx-jack-probe wrote no " << wav.getFileName() << ":\n"
                          << sandbox.folder ("probe.log").loadFileAsString();
            return {};
        }

        auto audio = vyx::host::readAudioFile (wav);

        if (audio.failed())
        {
            ADD_FAILURE() << audio.getErrorMessage();
            return {};
        }

        return audio.take();
    }
} // namespace dawtest::qtractor
