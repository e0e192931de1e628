// The framework's X11 declarations (its settings reader) come with its GUI module's header only
// when asked for, before any of its headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ScreenScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_WINDOWS
    #include <windows.h>
#endif

#include <cmath>

namespace vyx::host
{
    double getScreenContentScale ([[maybe_unused]] juce::Point<int> where)
    {
#if JUCE_WINDOWS
        const auto dpi = GetDpiForSystem();
        return dpi > 0 ? dpi / 96.0 : 1.0;
#else
        // The framework gives its displays a scale only in an application of its own
        // (JUCEApplication), not in a program that merely starts it, as this one does, nor in a
        // plug-in: the tool reads the desktop's scale by the framework's rules for one. First the
        // window scale the desktop's settings daemon publishes (XSETTINGS, as GNOME, Xfce and
        // Plasma do), then the density of the screen over 96 dots per inch, rounded. The framework
        // keeps both up to date as the desktop changes them.
        if (auto* settings = juce::XWindowSystem::getInstance()->getXSettings())
        {
            const auto published = settings->getSetting (juce::XWindowSystem::getWindowScalingFactorSettingName());

            if (published.isValid() && published.integerValue > 0)
                return juce::jlimit (1.0, 4.0, (double) published.integerValue);
        }

        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (where))
            return juce::jlimit (1.0, 4.0, std::round (display->dpi / 96.0));

        return 1.0;
#endif
    }
} // namespace vyx::host
