#pragma once

#include "QtractorTestPaths.h"
#include "VirtualScreen.h"

/*  Qtractor as the host, in a root that scripts/hostroot.sh gives: Debian 13's Qtractor 1.5.4, or
    with VYX_QTRACTOR_RELEASE=forky Debian testing's Qtractor 1.6.4. Its plug-in scanner, and
    Qtractor itself on a JACK server of its own (jackd2's dummy backend) with a virtual X screen of
    the test's. Each run has a private folder under build/tests/daw/sandbox/qtractor-NAME (or
    qtractor-forky-NAME), the home in it with Qtractor's configuration, and the built bundle
    copied in; nothing of the user's is read or written.

    Qtractor opens the ALSA sequencer, which kernels without sound support lack: the runs preload
    a stand-in for it (AlsaSequencerStandIn.c). Audio goes in and out through vyx-jack-probe
    (JackProbe.c): a constant level into Qtractor's Master input, and recordings of its Master
    output on request.
*/
namespace dawtest::qtractor
{
    /** The constant level vyx-jack-probe plays into Qtractor. */
    constexpr float inputLevel = 0.5f;

    /** The JACK server's rate. */
    constexpr int sampleRate = 48000;

    /** The release of the root whose Qtractor the tests run (scripts/hostroot.sh --release). */
    const juce::String& release();

    /** The framework's assertions that tell of this Qtractor's known misuse of the plug-in, for
        expectNoPluginChecks: Qtractor 1.6.4 enables the plug-in's buses after it has activated
        it, which the framework's VST3 wrapper asserts against (the host must deactivate first)
        and handles. */
    juce::StringArray hostFaults();

    /** A private folder for Qtractor runs: a home with Qtractor's configuration (no autosave, the
        bundle copy's folder as its only VST3 path), and the bundle copied in. */
    class Sandbox
    {
    public:
        explicit Sandbox (const juce::String& name);

        juce::File folder (const juce::String& name) const
        {
            return root.getChildFile (name);
        }

        /** The plug-in's library inside the bundle copy, as Qtractor names VST3 plug-ins. */
        juce::File pluginLibrary() const;

        /** Qtractor's plug-in scanner on the bundle copy, as Qtractor runs it: the request on its
            standard input, one line a plug-in on its output. */
        Run scan() const;

        /** The command that runs COMMAND in the root with this sandbox (and the X
            server's sockets) in reach. */
        juce::StringArray inRoot (const juce::StringArray& command) const;

    private:
        juce::File root, home, bundleCopy;
    };

    /** A session file with one stereo audio track "T" whose input and output are the Master bus,
        monitored (so that its input passes through its plug-ins with the transport stopped),
        with the plug-in on it, active or not (Qtractor's bypass). STATE, when given, is the
        plug-in's component state as Qtractor saves it (see encodeState). */
    juce::String sessionXml (const juce::File& sessionFolder, const juce::File& pluginLibrary, const juce::String& state = {}, bool active = true);

    /** The plug-in's component state for these settings, as Qtractor keeps it in a session:
        zlib-compressed after a 4-byte big-endian length (Qt's qCompress), in base64. */
    juce::String encodeState (Settings);

    /** The plug-in's component state from a session file Qtractor saved, decoded; empty when there
        is none. */
    juce::MemoryBlock savedState (const juce::File& sessionFile);

    //==============================================================================
    /** Qtractor opened on a session, with its JACK server and vyx-jack-probe, in the root; all of
        it ends when this is destroyed, if it has not ended before. */
    class Instance
    {
    public:
        Instance (const Sandbox&, const VirtualScreen&, const juce::File& sessionFile, const juce::String& logName);

        /** Waits until Qtractor shows the session in its main window and its Master bus is
            connected to vyx-jack-probe; false (with what went wrong in problem()) if not. */
        bool waitUntilReady();

        juce::String problem() const
        {
            return failure;
        }

        /** The next FRAMES frames of Qtractor's Master output. */
        std::optional<vyx::host::Audio> record (int frames);

        /** Qtractor's main window (once ready). */
        const ScreenWindow& mainWindow() const noexcept
        {
            return main;
        }

        Process& process() noexcept
        {
            return *qtractor;
        }

    private:
        const Sandbox& sandbox;
        const VirtualScreen& screen;
        juce::File sessionFile, probeFolder;
        std::unique_ptr<Process> qtractor;
        ScreenWindow main;
        int recordings = 0;
        juce::String failure;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Instance)
    };
} // namespace dawtest::qtractor
