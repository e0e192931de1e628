#include "Snapshot.h"

#include "HostedPlugin.h"
#include "OutputFiles.h"
#include "ScreenScale.h"

#if JUCE_WINDOWS
    #include <windows.h>
#else
    #include "XErrors.h"

    #include <X11/Xlib.h>
    #include <X11/Xutil.h>
    #undef Status // Xlib's macro, which would stand for the host library's Status below
#endif

#include <atomic>
#include <iostream>

namespace vyx::host
{
    namespace
    {
        /** Feeds the plug-in a 440 Hz tone in real-time-sized blocks, as a DAW's audio thread would. */
        class AudioFeeder final : public juce::Thread
        {
        public:
            explicit AudioFeeder (HostedPlugin& p)
                : juce::Thread ("vyx-host audio"), plugin (p)
            {
            }

            ~AudioFeeder() override
            {
                stopThread (2000);
            }

            void run() override
            {
                const auto blockSize = plugin.getBlockSize();
                const auto sampleRate = plugin.getSampleRate();
                juce::AudioBuffer<float> block (2, blockSize);
                const auto blockMs = juce::jmax (1, (int) (1000.0 * blockSize / sampleRate));

                while (! threadShouldExit())
                {
                    for (int i = 0; i < blockSize; ++i, ++position)
                    {
                        const auto value = (float) (0.8 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * (double) position / sampleRate));
                        block.setSample (0, i, value);
                        block.setSample (1, i, value);
                    }

                    plugin.process (block, false);
                    samplesFed.store (position);
                    wait (blockMs);
                }
            }

            /** The seconds of audio processed so far. */
            double secondsFed() const
            {
                return (double) samplesFed.load() / plugin.getSampleRate();
            }

        private:
            HostedPlugin& plugin;
            juce::int64 position = 0;
            std::atomic<juce::int64> samplesFed { 0 };

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioFeeder)
        };

#if JUCE_WINDOWS
        /** Fails unless windows can be shown: always can on Windows. */
        Status checkDisplay()
        {
            return Status::ok();
        }

        /** Reads a window's pixels, with the child windows it shows, such as the plug-in's
            embedded view, as the screen shows them. */
        juce::Image captureWindow (void* nativeHandle, int width, int height)
        {
            const auto window = static_cast<HWND> (nativeHandle);
            auto* screen = GetDC (window);
            auto* memory = CreateCompatibleDC (screen);
            auto* bitmap = CreateCompatibleBitmap (screen, width, height);
            auto* previous = SelectObject (memory, bitmap);
            const auto copied = BitBlt (memory, 0, 0, width, height, screen, 0, 0, SRCCOPY) != 0;
            SelectObject (memory, previous);

            juce::Image image;
            BITMAPINFO info {};
            info.bmiHeader.biSize = sizeof (info.bmiHeader);
            info.bmiHeader.biWidth = width;
            info.bmiHeader.biHeight = -height; // top row first
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            std::vector<juce::uint32> rows ((size_t) (width * height));

            if (copied && GetDIBits (memory, bitmap, 0, (UINT) height, rows.data(), &info, DIB_RGB_COLORS) == height)
            {
                image = juce::Image (juce::Image::ARGB, width, height, false);
                const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

                for (int py = 0; py < height; ++py)
                    for (int px = 0; px < width; ++px)
                        pixels.setPixelColour (px, py, juce::Colour ((rows[(size_t) (py * width + px)] & 0xffffffu) | 0xff000000u));
            }

            DeleteObject (bitmap);
            DeleteDC (memory);
            ReleaseDC (window, screen);
            return image;
        }

        /** The host's window draws in software, and asks the plug-in's view for the same: the
            framework's Direct2D windows present through DirectComposition, which Wine lacks (they
            stay black there), and a picture to compare should not depend on the graphics driver. */
        void prepareWindow (juce::Component& window)
        {
            if (auto* peer = window.getPeer())
            {
                peer->setCurrentRenderingEngine (0);
                SetPropW (static_cast<HWND> (peer->getNativeHandle()), L"JUCE_SOFTWARE_RENDERER", reinterpret_cast<HANDLE> (1));
            }
        }
#else
        Status checkDisplay()
        {
            if (auto* display = XOpenDisplay (nullptr))
                XCloseDisplay (display);
            else
                return Error::editor ("no X display to show the editor on (run under xvfb-run)");

            installXErrorHandler();
            return Status::ok();
        }

        void prepareWindow (juce::Component&)
        {
        }

        /** Reads a window's pixels (with the child windows it shows, such as the plug-in's embedded
            view) from the X server. */
        juce::Image captureWindow (void* nativeHandle, int width, int height)
        {
            const auto window = (::Window) (juce::pointer_sized_uint) nativeHandle;
            auto* display = XOpenDisplay (nullptr);

            if (display == nullptr)
                return {};

            XSync (display, False);
            juce::Image image;

            if (auto* x = XGetImage (display, window, 0, 0, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap))
            {
                image = juce::Image (juce::Image::ARGB, width, height, false);
                const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

                for (int py = 0; py < height; ++py)
                    for (int px = 0; px < width; ++px)
                        pixels.setPixelColour (px, py, juce::Colour ((juce::uint32) (XGetPixel (x, px, py) & 0xffffff) | 0xff000000u));

                XDestroyImage (x);
            }

            XCloseDisplay (display);
            return image;
        }
#endif

        /** A bare top-level window (no title bar) that holds the editor at its origin. */
        class HostWindow final : public juce::Component
        {
        public:
            explicit HostWindow (juce::AudioProcessorEditor& e)
                : editor (e)
            {
                // The window exists before the editor's view is attached to it.
                setOpaque (true);
                setSize (editor.getWidth(), editor.getHeight());
                addToDesktop (0);
                prepareWindow (*this);
                addAndMakeVisible (editor);
                setVisible (true);
            }

            ~HostWindow() override
            {
                removeChildComponent (&editor);
            }

            //==============================================================================
            void paint (juce::Graphics& g) override
            {
                g.fillAll (juce::Colours::magenta); // shows through wherever the editor does not draw
            }

            void childBoundsChanged (juce::Component*) override
            {
                setSize (editor.getWidth(), editor.getHeight());
            }

        private:
            juce::AudioProcessorEditor& editor;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostWindow)
        };
    } // namespace

    Expected<EditorView> takeSnapshot (const juce::File& bundle, const juce::File& png, double scale)
    {
        return takeSnapshot (bundle, png, scale, 0.0);
    }

    Expected<EditorView> takeSnapshot (const juce::File& bundle, const juce::File& png, std::optional<double> scale, double holdSeconds)
    {
        if (auto display = checkDisplay(); display.failed())
            return display.getError();

        if (auto writable = checkCanWrite (png); writable.failed())
            return writable.getError();

        auto loaded = HostedPlugin::load (bundle, 48000.0, 512);

        if (loaded.failed())
            return loaded.getError();

        auto plugin = loaded.take();

        if (auto channels = plugin->setChannelCount (2); channels.failed())
            return channels.getError();

        plugin->prepare();

        // JUCE's VST3 hosting builds this from IEditController::createView ("editor"): it takes
        // its size from IPlugView::getSize and is resizable only if IPlugView::canResize says so.
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->getInstance().createEditorIfNeeded());

        if (editor == nullptr)
            return Error::editor ("the plug-in offers no editor view");

        // JUCE's hosting passes this on as IPlugViewContentScaleSupport::setContentScaleFactor, and
        // sizes its window to what the view then asks for. The window opens at the desktop's origin.
        auto told = scale.value_or (getScreenContentScale());

        if (! juce::exactlyEqual (told, 1.0))
            editor->setScaleFactor ((float) told);

        auto window = std::make_unique<HostWindow> (*editor);
        auto feeder = std::make_unique<AudioFeeder> (*plugin);
        feeder->startThread();

        EditorView view;
        juce::Image image;
        bool timedOut = false;

        // Runs the message loop until 300 ms of audio have gone through the plug-in and the editor's
        // meters have had another tick or two to show it (a loaded machine can fall behind real
        // time), then captures; a watchdog stops it after 10 s.
        struct Steps final : public juce::Timer
        {
            std::function<void()> onTick;

            void timerCallback() override
            {
                onTick();
            }
        } capture, watchdog, hold, follow;

        int ticksWithAudio = 0;
        bool written = false;
        Status saved = Status::ok();

        capture.onTick = [&]
        {
            if (feeder->secondsFed() < 0.3 || ++ticksWithAudio < 2)
                return;

            capture.stopTimer();
            watchdog.stopTimer();

            view.width = editor->getWidth();
            view.height = editor->getHeight();
            view.resizable = editor->isResizable();

            if (auto* peer = window->getPeer())
                image = captureWindow (peer->getNativeHandle(), window->getWidth(), window->getHeight());

            // Held open, the picture is there before the window closes, for whoever uses it.
            if (holdSeconds > 0.0 && image.isValid())
            {
                saved = writePng (png, image);
                written = true;
                hold.startTimer (juce::jmax (1, (int) (holdSeconds * 1000.0)));
                return;
            }

            juce::MessageManager::getInstance()->stopDispatchLoop();
        };

        hold.onTick = [&]
        {
            hold.stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        };

        watchdog.onTick = [&]
        {
            watchdog.stopTimer();
            capture.stopTimer();
            timedOut = true;
            juce::MessageManager::getInstance()->stopDispatchLoop();
        };

        // A scale of the screen's follows it, as a DAW's window does when the desktop's scale
        // changes or the window moves to another screen.
        follow.onTick = [&]
        {
            const auto screen = getScreenContentScale (window->getScreenBounds().getCentre());

            if (juce::exactlyEqual (screen, told))
                return;

            told = screen;
            editor->setScaleFactor ((float) told);
        };

        capture.startTimer (50);
        watchdog.startTimer (10000);

        if (! scale.has_value())
            follow.startTimer (250);

        juce::MessageManager::getInstance()->runDispatchLoop();
        follow.stopTimer();

        feeder.reset();
        window.reset();
        editor.reset();
        plugin->release();

        if (timedOut)
            return Error::editor ("timed out waiting for the editor");

        if (image.isNull())
            return Error::editor ("the editor window could not be captured");

        if (! written)
            saved = writePng (png, image);

        if (saved.failed())
            return saved.getError();

        if (holdSeconds > 0.0)
        {
            auto state = plugin->getComponentState();

            if (state.failed())
                return state.getError();

            view.state = state.take();
        }

        return view;
    }
} // namespace vyx::host
