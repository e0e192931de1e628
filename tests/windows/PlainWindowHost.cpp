// A DAW's window for the editor, as the tests under Wine need one: a plain Win32 window, made with
// CreateWindowEx and no property asking for a renderer (unlike vyx-host.exe snapshot's window,
// which is the framework's own), into which the plug-in's VST3 view is attached through
// IPlugView::attached ("HWND"), as hosts do. After a second of the window's messages, it saves
// what the window shows as a PNG and prints the view's size.
//   plain_window_host.exe BUNDLE OUT.png

#include "OutputFiles.h"
#include "Vst3Instance.h"
#include "Vst3Interfaces.h"
#include "Vst3Module.h"

#include <windows.h>

#include <iostream>

namespace
{
    using namespace Steinberg;
    using namespace vyx::host;

    LRESULT CALLBACK windowProcedure (HWND window, UINT message, WPARAM w, LPARAM l)
    {
        return DefWindowProcW (window, message, w, l);
    }

    HWND makeWindow (int width, int height)
    {
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = windowProcedure;
        windowClass.hInstance = GetModuleHandleW (nullptr);
        windowClass.lpszClassName = L"VyxPlainHostWindow";
        windowClass.hbrBackground = (HBRUSH) GetStockObject (BLACK_BRUSH);
        RegisterClassW (&windowClass);
        return CreateWindowExW (0, windowClass.lpszClassName, L"plain host", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                                nullptr, nullptr, windowClass.hInstance, nullptr);
    }

    /** Dispatches the thread's messages (the plug-in's timers and paints among them) for a while. */
    void runMessages (int milliseconds)
    {
        const auto end = GetTickCount64() + (ULONGLONG) milliseconds;

        while (GetTickCount64() < end)
        {
            MSG message;

            while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
            {
                TranslateMessage (&message);
                DispatchMessageW (&message);
            }

            Sleep (5);
        }
    }

    /** What the window shows, child windows included, from the screen. */
    juce::Image capture (HWND window, int width, int height)
    {
        auto* screen = GetDC (nullptr);
        auto* memory = CreateCompatibleDC (screen);
        auto* bitmap = CreateCompatibleBitmap (screen, width, height);
        auto* previous = SelectObject (memory, bitmap);
        RECT bounds {};
        GetWindowRect (window, &bounds);
        BitBlt (memory, 0, 0, width, height, screen, bounds.left, bounds.top, SRCCOPY);
        SelectObject (memory, previous);

        BITMAPINFO info {};
        info.bmiHeader.biSize = sizeof (info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height; // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        std::vector<juce::uint32> rows ((size_t) (width * height));
        juce::Image image;

        if (GetDIBits (memory, bitmap, 0, (UINT) height, rows.data(), &info, DIB_RGB_COLORS) == height)
        {
            image = juce::Image (juce::Image::RGB, width, height, false);
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    pixels.setPixelColour (x, y, juce::Colour (rows[(size_t) (y * width + x)] | 0xff000000u));
        }

        DeleteObject (bitmap);
        DeleteDC (memory);
        ReleaseDC (nullptr, screen);
        return image;
    }

    int fail (const juce::String& message)
    {
        std::cerr << "plain_window_host: " << message << std::endl;
        return 1;
    }
} // namespace

int wmain (int argc, wchar_t** argv)
{
    if (argc != 3)
        return fail ("usage: plain_window_host BUNDLE OUT.png");

    const juce::File bundle { juce::String (argv[1]) }, png { juce::String (argv[2]) };
    auto module = Vst3Module::open (bundle);

    if (module.failed())
        return fail (module.getErrorMessage());

    auto instance = (*module)->createInstance();

    if (instance.failed())
        return fail (instance.getErrorMessage());

    IPtr<IPlugView> view = owned ((*instance)->getController()->createView (Vst::ViewType::kEditor));
    ViewRect size;

    if (view == nullptr || view->isPlatformTypeSupported (kPlatformTypeHWND) != kResultTrue || view->getSize (&size) != kResultOk)
        return fail ("the plug-in offers no editor view for an HWND");

    auto* window = makeWindow (size.getWidth(), size.getHeight());

    if (view->attached (window, kPlatformTypeHWND) != kResultOk)
        return fail ("the editor view could not be attached to the window");

    runMessages (1500);
    const auto image = capture (window, size.getWidth(), size.getHeight());
    view->removed();
    view = nullptr;
    DestroyWindow (window);

    if (image.isNull())
        return fail ("the window could not be captured");

    if (const auto written = writePng (png, image); written.failed())
        return fail (written.getErrorMessage());

    std::cout << "view: " << size.getWidth() << " x " << size.getHeight() << std::endl;
    return 0;
}
