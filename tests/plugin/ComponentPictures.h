// What the ui tests read from a drawn component: its pixels against the theme's colours, and
// images painted as a window paints them. MeterTestAccess reaches the meter's ticks and level.
#pragma once

#include "ui/MeterComponent.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace vyx::ui
{
    struct MeterTestAccess
    {
        static void tick (MeterComponent& meter)
        {
            meter.timerCallback();
        }

        static void setDisplayLevel (MeterComponent& meter, float level)
        {
            meter.displayLevel = level;
        }
    };
}

namespace test
{
    inline const vyx::ui::Theme& theme = vyx::ui::mutableTheme();

    inline juce::Image snapshot (juce::Component& component)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    }

    inline ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
    {
        const auto close = [&] (juce::uint8 a, juce::uint8 b)
        { return std::abs ((int) a - (int) b) <= tolerance; };

        if (close (actual.getAlpha(), expected.getAlpha()) && close (actual.getRed(), expected.getRed()) && close (actual.getGreen(), expected.getGreen()) && close (actual.getBlue(), expected.getBlue()))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not " << expected.toDisplayString (true);
    }

    inline int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        int count = 0;
        for (auto y = area.getY(); y < area.getBottom(); ++y)
            for (auto x = area.getX(); x < area.getRight(); ++x)
                count += near (image.getPixelAt (x, y), colour) ? 1 : 0;
        return count;
    }

    /** The first pixel of the area whose colour differs between the two images, as a message. */
    inline ::testing::AssertionResult samePixels (const juce::Image& actual, const juce::Image& expected, juce::Rectangle<int> area)
    {
        if (actual.getBounds() != expected.getBounds())
            return ::testing::AssertionFailure() << "images of different sizes";

        const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData e (expected, juce::Image::BitmapData::readOnly);
        area = area.getIntersection (actual.getBounds());

        for (auto y = area.getY(); y < area.getBottom(); ++y)
            for (auto x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelColour (x, y) != e.getPixelColour (x, y))
                    return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << a.getPixelColour (x, y).toDisplayString (true)
                                                         << ", not " << e.getPixelColour (x, y).toDisplayString (true);

        return ::testing::AssertionSuccess();
    }

    /** How a window paints a part of itself: at its device scale, with the component at an
        offset in its image, over what is already there, within the region being repainted. */
    struct Surface
    {
        float scale = 1.0f;
        juce::Point<int> origin;
        juce::Rectangle<int> clip; // in the component's coordinates; empty: all of the component
        juce::Colour underneath = juce::Colours::transparentBlack;

        juce::Image paint (juce::Point<int> size, const std::function<void (juce::Graphics&)>& draw) const
        {
            juce::Image image (juce::Image::ARGB, (int) std::ceil ((float) (origin.x + size.x) * scale), (int) std::ceil ((float) (origin.y + size.y) * scale), false);
            image.clear (image.getBounds(), underneath);

            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.setOrigin (origin);
            g.reduceClipRegion (clip.isEmpty() ? juce::Rectangle<int> (size.x, size.y) : clip.getIntersection ({ size.x, size.y }));

            draw (g);
            return image;
        }

        /** The component's area in the image. */
        juce::Rectangle<int> area (juce::Point<int> size) const
        {
            return (juce::Rectangle<int> (size.x, size.y) + origin).toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer();
        }
    };
}
