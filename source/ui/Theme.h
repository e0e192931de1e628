#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vyx::ui
{
    /** The editor's palette and proportions. Drawing code reads the shared
        instance, mutableTheme(), each time it draws. */
    struct Theme
    {
        juce::Colour background, panel, raised, track, outline;
        juce::Colour accent, accentBright, accentDim, ember;
        juce::Colour secondary, secondaryBright;
        juce::Colour text, textMuted, textDim;
        juce::Colour danger, success;

        float radius;
        float knobArcRatio; // knob arc thickness as a fraction of the knob radius
        float spacing;
        float titleSize, headingSize, labelSize, bodySize, smallSize;
    };

    /** The dark theme with the amber accent. */
    inline Theme obsidianTheme()
    {
        return {
            juce::Colour (0xff0c0c0e), juce::Colour (0xff141417), juce::Colour (0xff1a1a1e), juce::Colour (0xff26262b), juce::Colour (0xff34343b),
            juce::Colour (0xffe8b24c), juce::Colour (0xfff3d38a), juce::Colour (0xffc9922f), juce::Colour (0xff8a2f1c),
            juce::Colour (0xff37b9a8), juce::Colour (0xff7fe6d6),
            juce::Colour (0xffeceae6), juce::Colour (0xffa6988a), juce::Colour (0xff6f6357),
            juce::Colour (0xffff5c4d), juce::Colour (0xff8fcb6e),
            12.0f,
            0.16f,
            6.0f,
            22.0f, 15.0f, 12.0f, 11.0f, 10.0f
        };
    }

    /** The one theme instance of the process, first set from obsidianTheme(). */
    inline Theme& mutableTheme()
    {
        static Theme theme = obsidianTheme();
        return theme;
    }

    /** The platform's default monospaced face, size pixels high, in bold. */
    inline juce::Font monoFont (float size, bool bold)
    {
        juce::ignoreUnused (bold); // every caller wants the bold face
        return juce::Font (juce::FontOptions {}
                               .withName (juce::Font::getDefaultMonospacedFontName())
                               .withHeight (size)
                               .withStyle ("Bold"));
    }

    /** The platform's default sans-serif face, size pixels high. */
    inline juce::Font sansFont (float size, bool bold)
    {
        return juce::Font (juce::FontOptions (size, bold ? juce::Font::bold : juce::Font::plain));
    }
}
