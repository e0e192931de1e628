/*
 * Draws a vertical level meter and gives a screen reader its reading. A timer reads one atomic
 * level, turns it into a position from 0 to 1 on a 60 dB scale, lets it jump up or glide down in
 * displayLevel, and asks for a repaint. Painting and the accessibility handler then just read
 * displayLevel, so what is drawn and what is spoken come from the same number.
 */
#include "MeterComponent.h"

#include "Theme.h"

#include <cmath>

namespace vyx::ui
{
    namespace
    {
        /** Graphics::fillRoundedRectangle, pixel for pixel, in less time: where the rectangle's
            sides lie on pixel edges and it is drawn one device pixel per pixel, only the rows of
            its rounded ends are rasterised from the path; the rows between them, covered whole
            from side to side, are filled as a plain rectangle. */
        void fillRoundedBar (juce::Graphics& g, juce::Rectangle<float> bar, float cornerSize)
        {
            const auto left = (int) bar.getX();
            const auto right = (int) bar.getRight();
            // A bar lower than two corners has them cut to half its height: 4 px with a corner
            // size of 3 counts as 2 here.
            const auto cornerHeight = juce::jmin (cornerSize, bar.getHeight() * 0.5f);

            // The rows wholly between the corners, less one at each end to be safe from rounding.
            const auto firstWholeRow = (int) std::ceil (bar.getY() + cornerHeight) + 1;
            // For a bar from y 2 to 265 with 3 px corners, the whole rows run from 6 up to, but
            // not including, 261. A bar from 2 to 8 gives 6 and 4, so no whole rows, and takes the
            // plain call below.
            const auto endOfWholeRows = (int) std::floor (bar.getBottom() - cornerHeight) - 1;

            const auto onePixelPerPixel = juce::exactlyEqual (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
            const auto sidesOnPixelEdges = juce::exactlyEqual ((float) left, bar.getX()) && juce::exactlyEqual ((float) right, bar.getRight());

            // The path's rasterisation moves a side that lies on the clip's right edge into the
            // last pixel, so the clip must reach past the right side.
            const auto clip = g.getClipBounds();

            if (! (onePixelPerPixel && sidesOnPixelEdges && clip.getRight() > right && endOfWholeRows > firstWholeRow))
            {
                g.fillRoundedRectangle (bar, cornerSize);
                return;
            }

            juce::Path path;
            path.addRoundedRectangle (bar, cornerSize);

            // Rounded outwards with a spare row, so that a bar starting between two pixel rows
            // keeps its partly covered first row.
            const auto top = (int) std::floor (bar.getY()) - 1;
            const auto bottom = (int) std::ceil (bar.getBottom()) + 1;

            // The two bands and the rectangle meet without overlapping: a pixel blended twice
            // would come out too strong in a translucent colour or on a soft edge.
            for (const auto& rows : { juce::Range<int> (top, firstWholeRow), juce::Range<int> (endOfWholeRows, bottom) })
            {
                // Undoes the band's clip at the end of the pass; without it the second band would
                // be cut against the first and nothing of it would be left.
                juce::Graphics::ScopedSaveState state (g);
                g.reduceClipRegion (clip.getX(), rows.getStart(), clip.getWidth(), rows.getLength());
                g.fillPath (path);
            }

            g.fillRect (left, firstWholeRow, right - left, endOfWholeRows - firstWholeRow);
        }
    }

    namespace
    {
        /** The meter's shown level, read-only, in dB on its 60 dB scale. */
        class MeterAccessibilityHandler final : public juce::AccessibilityHandler
        {
        public:
            explicit MeterAccessibilityHandler (MeterComponent& meterToWrap)
                : AccessibilityHandler (meterToWrap, juce::AccessibilityRole::progressBar, juce::AccessibilityActions {},
                                        Interfaces { std::make_unique<ValueInterface> (meterToWrap) })
            {
            }

        private:
            class ValueInterface final : public juce::AccessibilityValueInterface
            {
            public:
                explicit ValueInterface (const MeterComponent& meterToRead)
                    : meter (meterToRead)
                {
                }

                bool isReadOnly() const override
                {
                    return true;
                }

                double getCurrentValue() const override
                {
                    // Undoes the scaling of timerCallback: a shown level of 0.9 is -6 dB.
                    return (double) meter.getDisplayLevel() * 60.0 - 60.0;
                }

                void setValue (double) override
                {
                }

                juce::String getCurrentValueAsString() const override
                {
                    return meter.getDisplayLevelText();
                }

                void setValueAsString (const juce::String&) override
                {
                }

                AccessibleValueRange getRange() const override
                {
                    // The step of 0.1 dB matches the one decimal of getDisplayLevelText.
                    return { { -60.0, 0.0 }, 0.1 };
                }

            private:
                const MeterComponent& meter;

                JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueInterface)
            };

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterAccessibilityHandler)
        };
    }

    //==============================================================================
    MeterComponent::MeterComponent (const std::atomic<float>* levelsToShow, int index, juce::String labelText)
        : levels (levelsToShow), levelIndex (index), label (std::move (labelText))
    {
        startTimer (33);
    }

    MeterComponent::~MeterComponent()
    {
        // Stopped while the members that timerCallback reads still exist.
        stopTimer();
    }

    //==============================================================================
    void MeterComponent::paint (juce::Graphics& g)
    {
        const auto& theme = mutableTheme();
        const auto width = getWidth();
        const auto height = getHeight();

        const auto labelHeight = juce::jmin (15, height);
        g.setColour (theme.textDim);
        g.setFont (monoFont (theme.smallSize, true));
        g.drawText (label, 0, height - labelHeight, width, labelHeight, juce::Justification::centred, true);

        // A margin of 2 px stays free on either side; the clamp keeps a meter narrower than 4 px
        // from giving a negative width.
        const auto barWidth = (float) juce::jmax (0, width - 4);
        const auto barHeight = (float) juce::jmax (0, height - labelHeight - 4);

        g.setColour (theme.track);
        fillRoundedBar (g, { 2.0f, 2.0f, barWidth, barHeight }, 3.0f);

        const auto bottom = 2.0f + barHeight;
        const auto top = bottom - displayLevel * barHeight;

        // The limit lies at -4.8 dB, since 0.92 * 60 - 60 = -4.8.
        if (displayLevel > 0.92f)
            g.setColour (theme.danger);
        else
            g.setColour (levelIndex == 0 ? theme.secondary : theme.accent);

        fillRoundedBar (g, { 2.0f, top, barWidth, juce::jmax (0.0f, bottom - top) }, 3.0f);
    }

    std::unique_ptr<juce::AccessibilityHandler> MeterComponent::createAccessibilityHandler()
    {
        return std::make_unique<MeterAccessibilityHandler> (*this);
    }

    juce::String MeterComponent::getDisplayLevelText() const
    {
        if (displayLevel <= 0.0f)
            return "below -60 dB";

        return juce::String (displayLevel * 60.0f - 60.0f, 1) + " dB";
    }

    //==============================================================================
    void MeterComponent::timerCallback()
    {
        // Relaxed is enough: the level is a single number, and no other data has to become visible
        // along with it.
        const auto level = levels[levelIndex].load (std::memory_order_relaxed);

        // Zero, negative and NaN all read as silence.
        auto target = level > 0.0f ? (juce::jmax (20.0f * std::log10 (level), -60.0f) + 60.0f) / 60.0f : 0.0f;
        // Levels over full scale end at the top: 4.0 is about +12 dB, which gives 1.2 and is cut
        // to 1.
        target = juce::jlimit (0.0f, 1.0f, target);

        // A fall covers a fifth of the remaining distance per tick: from 1 into silence the bar
        // shows 0.8, 0.64, then 0.512.
        if (target > displayLevel)
            displayLevel = target;
        else
            displayLevel += (target - displayLevel) * 0.2f;

        repaint();
    }
}
