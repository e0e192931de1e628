/*
 * Renders two gain curves into an image in memory. drawGainPlot takes the time span from the
 * curves and puts it into a PlotLayout, which the axes, the legend and the curves then share, so
 * that a time or gain lands on the same pixel in each of them. The order of drawing matters, since
 * later strokes cover earlier ones: background, title, axes with their grid, legend, then the
 * curves on top.
 */
#include "Plot.h"

namespace vyx::host
{
    namespace
    {
        /** A tick spacing that puts between 4 and 10 ticks on the time axis. */
        double chooseTimeStep (double seconds)
        {
            // The steps must stay in ascending order, as the first that gives at most ten
            // intervals wins: 2 s skips 0.1 (20 intervals) and takes 0.2 (10). Beyond 300 s the
            // step is 60 s, however many ticks that makes.
            for (auto step : { 0.01, 0.02, 0.05, 0.1, 0.2, 0.25, 0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 30.0 })
                if (seconds / step <= 10.0)
                    return step;

            return 60.0;
        }

        juce::String formatTick (double value, double step)
        {
            // A step of 0.25 needs two decimals although it is above 0.1, or 0.75 would lose its
            // last digit.
            const auto decimals = step < 0.1 ? 2 : (juce::exactlyEqual (step, 0.25) ? 2 : (step < 1.0 ? 1 : 0));
            auto text = juce::String (value, decimals);

            // "0.50" becomes "0.5" and "1.00" becomes "1"; the test for a point keeps the zero of
            // a whole label such as "20".
            if (text.containsChar ('.'))
                text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

            return text;
        }

        juce::Path makeCurve (const std::vector<float>& gains, double sampleRate, const PlotLayout& layout)
        {
            juce::Path path;

            // Also guards the size() - 1 below, which would wrap round for an empty vector.
            if (gains.empty())
                return path;

            for (int column = 0; column < layout.area.getWidth(); ++column)
            {
                const auto time = layout.timeAtColumn (column);
                // One sample stands for each pixel column, with no averaging: for 2 s at 48000 Hz,
                // column 0 of 712 has its centre at about 0.0014 s and reads sample 67. The limit
                // makes a right curve shorter than the left repeat its last gain to the end.
                const auto index = juce::jlimit<size_t> (0, gains.size() - 1, (size_t) juce::roundToInt (time * sampleRate));
                // Gains outside 0 to 1 are drawn along the edge of the area.
                const auto point = layout.toPixel (time, juce::jlimit (0.0f, 1.0f, gains[index]));

                if (column == 0)
                    path.startNewSubPath (point);
                else
                    path.lineTo (point);
            }

            return path;
        }

        void drawAxes (juce::Graphics& g, const PlotLayout& layout)
        {
            const auto area = layout.area.toFloat();
            const auto font = juce::Font (juce::FontOptions (12.0f));
            g.setFont (font);

            // The gain axis: grid lines and labels at quarters.
            for (int quarter = 0; quarter <= 4; ++quarter)
            {
                const auto gain = quarter / 4.0;
                // With the default area, gain 0.25 lies at 56 + 0.75 * 212 = 215.
                const auto y = layout.toPixel (0.0, gain).y;

                g.setColour (plotColours::grid);
                g.drawHorizontalLine (juce::roundToInt (y), area.getX(), area.getRight());

                g.setColour (plotColours::text);
                g.drawText (formatTick (gain, 0.25), juce::Rectangle<float> (0.0f, y - 8.0f, area.getX() - 8.0f, 16.0f), juce::Justification::centredRight);
            }

            // The time axis: grid lines and labels in seconds.
            const auto step = chooseTimeStep (layout.seconds);

            // The small allowance keeps a last tick that rounding puts just past the end: for 0.3
            // s the step is 0.05, and 6 * 0.05 comes out slightly above 0.3.
            for (int tick = 0; tick * step <= layout.seconds + 1.0e-9; ++tick)
            {
                const auto time = tick * step;
                const auto x = layout.toPixel (time, 0.0).x;

                g.setColour (plotColours::grid);
                g.drawVerticalLine (juce::roundToInt (x), area.getY(), area.getBottom());

                g.setColour (plotColours::text);
                g.drawText (formatTick (time, step), juce::Rectangle<float> (x - 30.0f, area.getBottom() + 6.0f, 60.0f, 16.0f), juce::Justification::centredTop);
            }

            g.setColour (plotColours::axes);
            // One pixel larger than the area, so that the frame lies around the curves' pixels and
            // not on them.
            g.drawRect (area.expanded (1.0f), 1.0f);

            g.setColour (plotColours::text);
            g.drawText ("time (s)", juce::Rectangle<float> (area.getX(), area.getBottom() + 24.0f, area.getWidth(), 16.0f), juce::Justification::centred);
            g.drawText ("gain", juce::Rectangle<float> (0.0f, area.getY() - 24.0f, area.getX() - 8.0f, 16.0f), juce::Justification::centredRight);
        }

        /** How each channel's curve is drawn: the right thinner, over the left. */
        struct Trace
        {
            const char* name;
            juce::Colour colour;
            float thickness;
        };

        // In channel order, left first: drawGainPlot indexes this array and its own list of gains
        // with the same number.
        const Trace traces[] = { { "left", plotColours::left, 4.0f }, { "right", plotColours::right, 2.0f } };

        void drawLegend (juce::Graphics& g, const PlotLayout& layout)
        {
            // Ends flush with the area's right edge and has room for exactly two entries of 75
            // pixels; each removeFromLeft below uses up part of what is left.
            auto row = juce::Rectangle<float> ((float) layout.area.getRight() - 150.0f, (float) layout.area.getY() - 26.0f, 150.0f, 16.0f);
            g.setFont (juce::Font (juce::FontOptions (12.0f)));

            for (const auto& trace : traces)
            {
                auto entry = row.removeFromLeft (75.0f);
                const auto line = entry.removeFromLeft (24.0f);

                g.setColour (trace.colour);
                g.fillRect (line.withSizeKeepingCentre (line.getWidth(), trace.thickness));

                g.setColour (plotColours::text);
                g.drawText (trace.name, entry.withTrimmedLeft (6.0f), juce::Justification::centredLeft);
            }
        }
    } // namespace

    juce::Image drawGainPlot (const GainCurves& curves, const juce::String& title)
    {
        PlotLayout layout;
        // Must be set before anything is drawn, since the layout scales every time by it. The
        // length comes from the left channel alone.
        layout.seconds = curves.getSeconds();

        juce::Image image (juce::Image::RGB, PlotLayout::width, PlotLayout::height, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (plotColours::background);

        g.setColour (plotColours::text);
        g.setFont (juce::Font (juce::FontOptions (15.0f, juce::Font::bold)));
        g.drawFittedText (title, juce::Rectangle<int> (layout.area.getX(), 8, layout.area.getWidth(), 20), juce::Justification::centredLeft, 1);

        drawAxes (g, layout);
        drawLegend (g, layout);

        // The right channel drawn thinner over the left: where the two meet, as in a plain
        // tremolo, the left shows along both edges of the right.
        const std::vector<float>* gains[] = { &curves.left, &curves.right };

        for (int channel = 0; channel < 2; ++channel)
        {
            g.setColour (traces[channel].colour);
            g.strokePath (makeCurve (*gains[channel], curves.sampleRate, layout),
                          juce::PathStrokeType (traces[channel].thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        return image;
    }
} // namespace vyx::host
