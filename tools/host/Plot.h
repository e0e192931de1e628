#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace vyx::host
{
    /** The gains a plug-in applied to a constant input of 1: one value per sample and channel. */
    struct GainCurves
    {
        std::vector<float> left, right;
        double sampleRate = 48000.0;

        double getSeconds() const noexcept
        {
            return (double) left.size() / sampleRate;
        }
    };

    /** Where a gain plot puts things, so that what it draws can be found again. */
    struct PlotLayout
    {
        static constexpr int width = 800, height = 320;

        /** The curves' rectangle: time 0 to seconds from left to right, gain 1 to 0 from top to bottom. */
        juce::Rectangle<int> area { 64, 56, 712, 212 };
        double seconds = 2.0;

        juce::Point<float> toPixel (double time, double gain) const noexcept
        {
            return { (float) (area.getX() + time / seconds * area.getWidth()),
                     (float) (area.getY() + (1.0 - gain) * area.getHeight()) };
        }

        /** The time at the centre of one of the area's pixel columns. */
        double timeAtColumn (int column) const noexcept
        {
            return (column + 0.5) / area.getWidth() * seconds;
        }
    };

    /** The plot's palette: dark, with the left channel in amber and the right in teal. */
    namespace plotColours
    {
        const juce::Colour background { 0xff111114 }, grid { 0xff2a2a31 }, axes { 0xff8a8a94 }, text { 0xffe6e4e0 };
        const juce::Colour left { 0xffe8b24c }, right { 0xff3cc4b2 };
    } // namespace plotColours

    /** Draws the left and right gains over time: a time axis in seconds, a gain axis from 0 to 1,
        a legend and the title. Pure drawing into an image; it needs no display. */
    juce::Image drawGainPlot (const GainCurves&, const juce::String& title);
} // namespace vyx::host
