/*
 * Tests the theme, the look and feel, the knob, the meter and the whole editor, mostly by
 * rendering them into images and reading pixels back. Meters are stepped by hand through
 * MeterTestAccess where a test needs an exact level, and the message loop is pumped where a click
 * or a timer has to be delivered. Two tests paint the same thing twice, once through the component
 * and once with plain drawing calls, and demand identical pixels on surfaces of different scale,
 * offset and clip. The theme is shared by the whole process, so a test that changes it has to put
 * it back.
 */
#include "MessageLoop.h"
#include "PluginEditor.h"
#include "TestHelpers.h"
#include "ui/Theme.h"

namespace vyx::ui
{
    // Has to live in vyx::ui under this name, because that is the struct MeterComponent declares
    // as its friend.
    struct MeterTestAccess
    {
        // Runs one timer step at once, so a test decides how many steps a meter has taken instead
        // of waiting for its timer.
        static void tick (MeterComponent& meter)
        {
            meter.timerCallback();
        }

        // Sets the shown level past the smoothing, so that a test can draw an exact fraction of
        // the bar.
        static void setDisplayLevel (MeterComponent& meter, float level)
        {
            meter.displayLevel = level;
        }
    };
}

namespace
{
    using test::pumpMessages;
    using test::pumpMessagesUntil;

    using vyx::ui::MeterTestAccess;

    // A reference and not a copy: when a test changes the shared theme, the expected colours read
    // through this name change with it.
    const auto& theme = vyx::ui::mutableTheme();

    // Renders at one image pixel per component pixel, so the coordinates in the tests are the
    // component's own.
    juce::Image snapshot (juce::Component& component)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    }

    ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
    {
        // Compares as int, since the difference of two channels can be negative. The tolerance
        // holds for each channel by itself, alpha included, and not for their sum.
        const auto close = [&] (juce::uint8 a, juce::uint8 b)
        { return std::abs ((int) a - (int) b) <= tolerance; };

        if (close (actual.getAlpha(), expected.getAlpha()) && close (actual.getRed(), expected.getRed()) && close (actual.getGreen(), expected.getGreen()) && close (actual.getBlue(), expected.getBlue()))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not " << expected.toDisplayString (true);
    }

    // Counts with the default tolerance of near, so the softened edge pixels of text or arcs
    // mostly drop out. Callers therefore ask for a modest minimum and not for an exact count.
    int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        int count = 0;
        for (auto y = area.getY(); y < area.getBottom(); ++y)
            for (auto x = area.getX(); x < area.getRight(); ++x)
                count += near (image.getPixelAt (x, y), colour) ? 1 : 0;
        return count;
    }

    struct EditorFixture : ::testing::Test
    {
        // Declared before the editor, so that it is destroyed after it.
        TremoloProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;

        void open()
        {
            // Needs a closed editor: while one is active, createEditorIfNeeded returns that same
            // object, and reset would delete it and keep its pointer.
            editor.reset (processor.createEditorIfNeeded());
        }

        juce::Component& child (int index)
        {
            // Children go by the order in which the editor added them: three knobs, the preset
            // box, the bypass button and two meters, as LayoutAtItsOnlySize checks. If that order
            // changes, the casts below throw std::bad_cast instead of handing out the wrong
            // component.
            return *editor->getChildComponent (index);
        }
        juce::ComboBox& presetBox()
        {
            return dynamic_cast<juce::ComboBox&> (child (3));
        }
        juce::TextButton& bypassButton()
        {
            return dynamic_cast<juce::TextButton&> (child (4));
        }
        vyx::ui::MeterComponent& meter (int index)
        {
            return dynamic_cast<vyx::ui::MeterComponent&> (child (5 + index));
        }

        /** Closes the editor the way a host's wrapper does. */
        void close()
        {
            // The processor has to forget its active editor before the object is deleted, or it
            // would keep a dangling pointer. The null check lets a test close the editor itself
            // and TearDown call this again.
            if (editor != nullptr)
                processor.editorBeingDeleted (editor.get());

            editor.reset();
        }

        void TearDown() override
        {
            close();
        }
    };

    /** Counts the parameter changes a host would hear of. */
    struct ChangeCounter final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
        {
            ++changes;
        }
        // Other news from the processor is not counted, so that the number stands for parameter
        // changes alone.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override
        {
        }
        int changes = 0;
    };

    // Draws one knob straight through the look and feel on a transparent 200 x 200 image, without
    // a parent or a layout. The optional setUp alters the slider first, which shows whether the
    // slider's state has a say in the drawing.
    juce::Image drawKnob (juce::Rectangle<int> area, float position, std::function<void (juce::Slider&)> setUp = {})
    {
        vyx::ui::VyxLookAndFeel lnf;
        juce::Slider slider;
        // An empty std::function throws when called, so the default argument has to be skipped.
        if (setUp)
            setUp (slider);

        juce::Image image (juce::Image::ARGB, 200, 200, true);
        juce::Graphics g (image);
        const auto pi = juce::MathConstants<float>::pi;
        // JUCE measures these angles clockwise from 12 o'clock. The sweep runs from 216 to 504
        // degrees, and position 0.5 lands on 360, straight up.
        lnf.drawRotarySlider (g, area.getX(), area.getY(), area.getWidth(), area.getHeight(), position, 1.2f * pi, 2.8f * pi, slider);
        return image;
    }

    // An exact comparison without tolerance. It runs over the size of the first image, so both
    // must be equally large, as the images from drawKnob are.
    bool identical (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    /** The first pixel of the area whose colour differs between the two images, as a message. */
    ::testing::AssertionResult samePixels (const juce::Image& actual, const juce::Image& expected, juce::Rectangle<int> area)
    {
        // Checked first, because the loops below use one set of coordinates for both images.
        if (actual.getBounds() != expected.getBounds())
            return ::testing::AssertionFailure() << "images of different sizes";

        // Maps the pixels of both images once for the whole comparison, which spares a separate
        // access for each pixel.
        const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData e (expected, juce::Image::BitmapData::readOnly);
        // BitmapData reads memory directly, so the area must not reach outside the image.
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
        // Device pixels per component pixel.
        float scale = 1.0f;
        // Where the component's top left corner lies, in unscaled pixels. A negative origin moves
        // a part further in to the image's corner: -446, -90 puts the point 446, 90 at 0, 0.
        juce::Point<int> origin;
        juce::Rectangle<int> clip; // in the component's coordinates; empty: all of the component
        juce::Colour underneath = juce::Colours::transparentBlack;

        juce::Image paint (juce::Point<int> size, const std::function<void (juce::Graphics&)>& draw) const
        {
            // The image ends where the component ends. At scale 1.5 with origin 45, 9, a component
            // of 24 x 282 needs 103.5 x 436.5, rounded up to 104 x 437. It is created uncleared,
            // since the next line fills it.
            juce::Image image (juce::Image::ARGB, (int) std::ceil ((float) (origin.x + size.x) * scale), (int) std::ceil ((float) (origin.y + size.y) * scale), false);
            image.clear (image.getBounds(), underneath);

            juce::Graphics g (image);
            // The order matters: with the scale set first, the origin and the clip after it are
            // given in unscaled pixels, and the clip counts from the component's corner.
            g.addTransform (juce::AffineTransform::scale (scale));
            g.setOrigin (origin);
            g.reduceClipRegion (clip.isEmpty() ? juce::Rectangle<int> (size.x, size.y) : clip.getIntersection ({ size.x, size.y }));

            draw (g);
            return image;
        }

        /** The component's area in the image. */
        juce::Rectangle<int> area (juce::Point<int> size) const
        {
            // Rounded outwards, so pixels the component covers in part are compared too. Scale
            // 1.5, origin 45, 9 and size 24 x 282 give x from 67 to 104 and y from 13 to 437.
            return (juce::Rectangle<int> (size.x, size.y) + origin).toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer();
        }
    };

    /** Puts the shared theme back as it was when it goes. */
    struct ThemeRestorer
    {
        ~ThemeRestorer()
        {
            // Runs also when a failed assertion leaves the test early, so later tests find the
            // theme they expect.
            vyx::ui::mutableTheme() = saved;
        }

        // Copied when the restorer is constructed, so it has to be created before the first change
        // to the theme.
        const vyx::ui::Theme saved = vyx::ui::mutableTheme();
    };
}

//==============================================================================
TEST (Theme, ObsidianValuesAndOneSharedInstance)
{
    // Two calls must give the same address: code that changes the theme and code that draws with
    // it have to meet in one object.
    EXPECT_EQ (&vyx::ui::mutableTheme(), &vyx::ui::mutableTheme());

    const auto obsidian = vyx::ui::obsidianTheme();
    // A comparison of raw bytes, which works because Theme consists of four-byte members with no
    // padding between them. It also requires that no earlier test left the shared theme changed.
    EXPECT_EQ (std::memcmp (&vyx::ui::mutableTheme(), &obsidian, sizeof (vyx::ui::Theme)), 0);

    const auto& t = obsidian;
    const std::pair<juce::Colour, juce::uint32> colours[] {
        { t.background, 0xff0c0c0e },
        { t.panel, 0xff141417 },
        { t.raised, 0xff1a1a1e },
        { t.track, 0xff26262b },
        { t.outline, 0xff34343b },
        { t.accent, 0xffe8b24c },
        { t.accentBright, 0xfff3d38a },
        { t.accentDim, 0xffc9922f },
        { t.ember, 0xff8a2f1c },
        { t.secondary, 0xff37b9a8 },
        { t.secondaryBright, 0xff7fe6d6 },
        { t.text, 0xffeceae6 },
        { t.textMuted, 0xffa6988a },
        { t.textDim, 0xff6f6357 },
        { t.danger, 0xffff5c4d },
        { t.success, 0xff8fcb6e },
    };

    for (const auto& [colour, argb] : colours)
        EXPECT_EQ (colour.getARGB(), argb);

    // Both lists follow the order of declaration in Theme; the index in the message tells which
    // number is off.
    const float metrics[] { t.radius, t.knobArcRatio, t.spacing, t.titleSize, t.headingSize, t.labelSize, t.bodySize, t.smallSize };
    const float expected[] { 12.0f, 0.16f, 6.0f, 22.0f, 15.0f, 12.0f, 11.0f, 10.0f };
    for (size_t i = 0; i < std::size (metrics); ++i)
        EXPECT_EQ (metrics[i], expected[i]) << i;

    // Sixteen colours and eight floats of four bytes each. A new member in Theme fails here, a
    // reminder to add it to the lists above.
    EXPECT_EQ (sizeof (vyx::ui::Theme), 24u * 4u);
}

// A height of 12.5 shows that sizes are not rounded to whole pixels. The style is compared by name
// for the mono face, which monoFont asks for as "Bold".
TEST (Theme, Fonts)
{
    const auto mono = vyx::ui::monoFont (12.5f, true);
    EXPECT_EQ (mono.getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
    EXPECT_FLOAT_EQ (mono.getHeight(), 12.5f);
    EXPECT_EQ (mono.getTypefaceStyle(), "Bold");

    EXPECT_TRUE (vyx::ui::sansFont (22.0f, true).isBold());
    EXPECT_FALSE (vyx::ui::sansFont (11.0f, false).isBold());
    EXPECT_FLOAT_EQ (vyx::ui::sansFont (11.0f, false).getHeight(), 11.0f);
}

//==============================================================================
TEST (LookAndFeel, ColourIds)
{
    vyx::ui::VyxLookAndFeel lnf;
    juce::LookAndFeel_V4 defaults;

    // Colours are written out as numbers and not read from the theme, so a change in the theme or
    // in the mapping shows up here. The highlight of the popup menu is the accent at alpha 0x40,
    // about a quarter.
    const std::pair<int, juce::uint32> table[] {
        { juce::ResizableWindow::backgroundColourId, 0xff0c0c0e },
        { juce::Slider::textBoxTextColourId, 0xffeceae6 },
        { juce::Slider::textBoxOutlineColourId, 0x00000000 },
        { juce::Label::textColourId, 0xffeceae6 },
        { juce::ComboBox::backgroundColourId, 0xff0c0c0e },
        { juce::ComboBox::textColourId, 0xffeceae6 },
        { juce::ComboBox::outlineColourId, 0xff34343b },
        { juce::ComboBox::arrowColourId, 0xffe8b24c },
        { juce::PopupMenu::backgroundColourId, 0xff141417 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x40e8b24c },
        { juce::TextButton::buttonColourId, 0xff141417 },
        { juce::TextButton::buttonOnColourId, 0xffe8b24c },
        { juce::TextButton::textColourOffId, 0xffa6988a },
        { juce::TextButton::textColourOnId, 0xff0c0c0e },
    };

    for (const auto& [id, argb] : table)
        EXPECT_EQ (lnf.findColour (id).getARGB(), argb) << std::hex << id;

    // These three ids must keep the values of LookAndFeel_V4.
    for (auto id : { juce::Slider::rotarySliderFillColourId, juce::Slider::rotarySliderOutlineColourId, juce::Slider::textBoxBackgroundColourId })
        EXPECT_EQ (lnf.findColour (id), defaults.findColour (id)) << std::hex << id;
}

TEST (LookAndFeel, KnobDrawing)
{
    // Area 200 x 200: radius 94 about (100, 100), arc thickness 15.04, arc radius 86.48, disc radius 68.43.
    const auto area = juce::Rectangle<int> (0, 0, 200, 200);
    const auto middle = drawKnob (area, 0.5f);

    // The pixel is 86 from the centre, close to the middle of the arc, away from its soft edges.
    EXPECT_TRUE (near (middle.getPixelAt (186, 100), theme.track)); // 3 o'clock: past the value
    EXPECT_TRUE (near (middle.getPixelAt (14, 100), theme.accent)); // 9 o'clock: within the value
    // At 97 from the centre this is outside the arc, which ends at 94, but inside a halo of twice
    // the thickness, which reaches about 101.5.
    EXPECT_TRUE (near (middle.getPixelAt (3, 100), theme.accent.withAlpha ((juce::uint8) 0x40), 4)); // its halo, twice as wide
    EXPECT_TRUE (near (middle.getPixelAt (100, 55), theme.accentBright)); // pointer, straight up at mid-range
    EXPECT_TRUE (near (middle.getPixelAt (100, 140), juce::Colour (0xff2e2e32))); // centre disc
    EXPECT_EQ (middle.getPixelAt (3, 3).getAlpha(), 0); // outside the shrunk area

    // At the lowest position no value arc covers 9 or 12 o'clock, so the track shows there.
    const auto start = drawKnob (area, 0.0f);
    EXPECT_TRUE (near (start.getPixelAt (14, 100), theme.track));
    EXPECT_TRUE (near (start.getPixelAt (100, 14), theme.track));

    // At the highest position the value arc has passed both 12 and 3 o'clock.
    const auto end = drawKnob (area, 1.0f);
    EXPECT_TRUE (near (end.getPixelAt (186, 100), theme.accent));
    EXPECT_TRUE (near (end.getPixelAt (100, 14), theme.accent));

    // The slider's state and its own colours do not change the knob.
    EXPECT_TRUE (identical (middle, drawKnob (area, 0.5f, [] (auto& s)
                                              { s.setEnabled (false); })));
    EXPECT_TRUE (identical (middle, drawKnob (area, 0.5f, [] (auto& s)
                                              { s.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::red); })));

    // Areas of 12 px or less leave nothing to draw.
    for (auto size : { juce::Rectangle<int> (50, 50, 12, 12), juce::Rectangle<int> (50, 50, 100, 12), juce::Rectangle<int> (50, 50, 3, 150) })
    {
        // The cases are small in both directions, in height alone and in width alone. Position 0.7
        // would show some of the value arc and some of the track if a knob were drawn.
        const auto tiny = drawKnob (size, 0.7f);
        EXPECT_EQ (countPixels (tiny, { 0, 0, 200, 200 }, theme.accent), 0);
        EXPECT_EQ (countPixels (tiny, { 0, 0, 200, 200 }, theme.track), 0);
    }
}

//==============================================================================
TEST (LabeledKnob, CaptionAndSliderSplit)
{
    // Declared before the knob, whose attachment is bound to the processor's state and has to go
    // first.
    TremoloProcessor processor;
    vyx::ui::LabeledKnob knob (processor.apvts, "depth", "DEPTH");

    const struct
    {
        // The caption takes up to 16 px and the slider gets the rest: 17 leaves it one pixel,
        // while 16, 5 and 0 leave it none and must not give a negative height.
        int height, captionHeight;
    } cases[] { { 286, 16 }, { 17, 16 }, { 16, 16 }, { 5, 5 }, { 0, 0 } };

    for (const auto& c : cases)
    {
        knob.setSize (120, c.height);
        // The knob adds its slider first and its caption second, so these indices follow its
        // constructor.
        auto& slider = *knob.getChildComponent (0);
        auto& caption = *knob.getChildComponent (1);
        EXPECT_EQ (caption.getBounds(), juce::Rectangle<int> (0, 0, 120, c.captionHeight)) << c.height;
        EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (0, c.captionHeight, 120, c.height - c.captionHeight)) << c.height;
    }

    auto& caption = dynamic_cast<juce::Label&> (*knob.getChildComponent (1));
    EXPECT_EQ (caption.getText(), "DEPTH");
    EXPECT_EQ (caption.findColour (juce::Label::textColourId), theme.textMuted);
    EXPECT_FLOAT_EQ (caption.getFont().getHeight(), theme.labelSize);

    // The value box talks in the parameter's own texts, both ways.
    auto& slider = dynamic_cast<juce::Slider&> (*knob.getChildComponent (0));
    // The depth of a new processor, as its parameter words it.
    EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "60%");
    // A synchronous notification carries the value through the attachment to the parameter before
    // the call returns, so the message loop is not needed. The small tolerance below allows for
    // float rounding on the way.
    slider.setValue (slider.getValueFromText ("42.5%"), juce::sendNotificationSync);
    EXPECT_NEAR (test::getParameter (processor, "depth"), 42.5f, 1.0e-4f);
}

//==============================================================================
TEST (Meter, Ballistics)
{
    // Feeds a list of levels, one per tick, and checks where the bar ends up. A level of 0.5 is
    // -6.02 dB, and (60 - 6.02) / 60 = 0.8997; 0.6 is -4.44 dB, which gives 0.9260, just over the
    // limit for the danger colour.
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    const struct
    {
        const char* name;
        std::vector<float> levels; // one per tick
        float displayLevel;
        juce::Colour colour;
    } cases[] {
        { "steady half scale", std::vector<float> (60, 0.5f), 0.8997f, theme.accent },
        { "steady 0.6 is hot", std::vector<float> (60, 0.6f), 0.9260f, theme.danger },
        { "full scale", { 1.0f }, 1.0f, theme.danger },
        { "over full scale", { 4.0f }, 1.0f, theme.danger },
        { "one fifth per tick", { 1.0f, 0.0f }, 0.8f, theme.accent },
        { "two ticks", { 1.0f, 0.0f, 0.0f }, 0.64f, theme.accent },
        { "three ticks", { 1.0f, 0.0f, 0.0f, 0.0f }, 0.512f, theme.accent },
        { "zero", { 0.0f }, 0.0f, theme.accent },
        { "negative", { 1.0f, -0.5f }, 0.8f, theme.accent },
        { "not a number", { 1.0f, nan }, 0.8f, theme.accent },
        { "below -60 dB", { 0.0009f }, 0.0f, theme.accent },
        { "exactly -60 dB", std::vector<float> (1, 0.001f), 0.0f, theme.accent },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The meter reads slot 1 while slot 0 stays silent, so a meter reading the wrong slot
        // would show nothing. An index other than 0 also selects the accent colour.
        std::atomic<float> levels[2] { 0.0f, 0.0f };
        vyx::ui::MeterComponent meter (levels, 1, "OUT");
        meter.setSize (24, 282);

        for (auto level : c.levels)
        {
            levels[1] = level;
            // The message loop does not run in this test, so the meter's own timer adds no steps
            // to these.
            MeterTestAccess::tick (meter);
        }

        EXPECT_NEAR (meter.getDisplayLevel(), c.displayLevel, 1.0e-3f);

        // The bar is drawn from the bottom of its area in the meter's colour, or in danger above 0.92.
        if (c.displayLevel > 0.0f)
        {
            // The bar's area ends at y 265, and row 262 is close above that, so a bar of any of
            // the positive levels listed covers it. Column 12 is the middle of the meter.
            EXPECT_TRUE (near (snapshot (meter).getPixelAt (12, 262), c.colour));
        }
    }
}

// With index 0 this meter is drawn in the secondary colour. At 282 px high it has 15 px of label
// and 263 px of track.
TEST (Meter, Geometry)
{
    std::atomic<float> levels[2] { 0.5f, 0.0f };
    vyx::ui::MeterComponent meter (levels, 0, "IN");
    meter.setSize (24, 282);
    MeterTestAccess::tick (meter);

    // Track above the bar, the input meter's colour below, the label strip empty but for text.
    const auto image = snapshot (meter);
    // At 0.8997 the bar starts at 2 + 263 * 0.1003, about 28. The two checks 10 px above and below
    // keep clear of its rounded corners and soft edge.
    const auto barTop = juce::roundToInt (2 + 263 * (1.0f - meter.getDisplayLevel()));
    EXPECT_TRUE (near (image.getPixelAt (12, barTop - 10), theme.track));
    EXPECT_TRUE (near (image.getPixelAt (12, barTop + 10), theme.secondary));
    // Column 0 lies in the 2 px margin, which the meter leaves unpainted.
    EXPECT_EQ (image.getPixelAt (0, 100).getAlpha(), 0);
    EXPECT_GT (countPixels (image, { 0, 267, 24, 15 }, theme.textDim), 0);

    // 15 px high or less is all label; 4 px wide or less leaves no bar.
    for (auto size : { juce::Rectangle<int> (0, 0, 24, 15), juce::Rectangle<int> (0, 0, 4, 282), juce::Rectangle<int> (0, 0, 0, 0) })
    {
        meter.setBounds (size);
        // With no area there is nothing to take an image of; this size just has to pass through
        // setBounds.
        if (size.isEmpty())
            continue;
        const auto tiny = snapshot (meter);
        EXPECT_EQ (countPixels (tiny, size, theme.track), 0) << size.toString();
        EXPECT_EQ (countPixels (tiny, size, theme.secondary), 0) << size.toString();
    }
}

// Guards the shortcut in fillRoundedBar, which draws tall bars partly as a plain rectangle. The
// result must equal fillRoundedRectangle exactly, so there is no tolerance: the cases cover
// surfaces where the shortcut applies and others where it has to step aside.
TEST (Meter, SamePixelsAsPlainRoundedRectangles)
{
    // The meter's label, track and bar, drawn plainly with the theme's values.
    const auto drawPlainly = [] (juce::Graphics& g, int width, int height, float level, juce::Colour barColour)
    {
        const auto labelHeight = juce::jmin (15, height);
        g.setColour (theme.textDim);
        g.setFont (vyx::ui::monoFont (theme.smallSize, true));
        g.drawText ("OUT", 0, height - labelHeight, width, labelHeight, juce::Justification::centred, true);

        const auto barWidth = (float) juce::jmax (0, width - 4);
        const auto barHeight = (float) juce::jmax (0, height - labelHeight - 4);
        g.setColour (theme.track);
        g.fillRoundedRectangle (2.0f, 2.0f, barWidth, barHeight, 3.0f);

        const auto bottom = 2.0f + barHeight;
        const auto top = bottom - level * barHeight;
        g.setColour (barColour);
        g.fillRoundedRectangle (2.0f, top, barWidth, juce::jmax (0.0f, bottom - top), 3.0f);
    };

    // Display levels from empty to full, among them bars too short for whole corners.
    std::vector<float> levels { 0.0f, 0.5f / 263.0f, 1.0f / 263.0f, 2.5f / 263.0f, 5.0f / 263.0f, 6.0f / 263.0f, 7.3f / 263.0f, 0.92f, 0.9201f, 1.0f };
    // Steps of about 4.96 px in a 263 px track, so the bar's top falls at many different fractions
    // of a pixel. In that track the shortcut starts at a bar height of 9 px; the short bars listed
    // above take the plain call.
    for (int i = 1; i < 53; ++i)
        levels.push_back ((float) i / 53.0f);

    const struct
    {
        const char* name;
        int width, height;
        // Which way the meter goes depends on this. A clip ending at x 22, the bar's right side,
        // or at 16 rules the shortcut out, as do the scales 2 and 1.5. An offset alone, or a clip
        // over the top 120 rows, leaves it in use for tall bars.
        Surface surface;
    } cases[] {
        { "alone", 24, 282, {} },
        { "in the window", 24, 282, { 1.0f, { 446, 90 }, {}, juce::Colour (0xff0c0c0e) } },
        { "repainting its top", 24, 282, { 1.0f, { 30, 20 }, { 0, 0, 24, 120 }, juce::Colour (0xff0c0c0e) } },
        { "repainting up to the bar's right side", 24, 282, { 1.0f, { 0, 0 }, { 0, 0, 22, 282 } } },
        { "repainting a piece of the middle", 24, 282, { 1.0f, { 0, 0 }, { 7, 40, 9, 200 } } },
        { "over translucent", 24, 282, { 1.0f, { 3, 1 }, {}, juce::Colour (0x80405060) } },
        { "twice the pixels", 24, 282, { 2.0f, { 446, 90 }, {}, juce::Colour (0xff0c0c0e) } },
        { "one and a half the pixels", 24, 282, { 1.5f, { 45, 9 }, {}, juce::Colour (0xff0c0c0e) } },
        { "narrow", 5, 60, {} },
        { "short", 12, 24, {} },
    };

    // A meter needs levels to point at, but they are not read here, since no tick runs and the
    // shown level is set directly.
    std::atomic<float> silence[2] { 0.0f, 0.0f };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        vyx::ui::MeterComponent meter (silence, 1, "OUT");
        meter.setSize (c.width, c.height);
        const juce::Point<int> size (c.width, c.height);

        for (auto level : levels)
        {
            MeterTestAccess::setDisplayLevel (meter, level);
            // The same strict comparison as in the meter: 0.92 itself keeps the accent, and 0.9201
            // turns to danger.
            const auto colour = level > 0.92f ? theme.danger : theme.accent;

            // Both pictures start from an equal surface, so blending with what lies underneath is
            // part of the comparison.
            const auto drawn = c.surface.paint (size, [&] (juce::Graphics& g)
                                                { meter.paintEntireComponent (g, false); });
            const auto expected = c.surface.paint (size, [&] (juce::Graphics& g)
                                                   { drawPlainly (g, c.width, c.height, level, colour); });

            // Stops at the first difference, since there are 620 pairs of pictures and one fault
            // would likely show in many of them.
            ASSERT_TRUE (samePixels (drawn, expected, c.surface.area (size))) << "level " << level;
        }
    }
}

//==============================================================================
TEST_F (EditorFixture, LayoutAtItsOnlySize)
{
    open();
    EXPECT_EQ (editor->getWidth(), 530);
    EXPECT_EQ (editor->getHeight(), 400);
    EXPECT_FALSE (editor->isResizable());

    // Listed in the order of the children, which the index helpers of the fixture depend on.
    const juce::Rectangle<int> expected[] {
        { 26, 88, 120, 286 }, // rate
        { 162, 88, 120, 286 }, // depth
        { 298, 88, 120, 286 }, // stereo
        { 298, 32, 122, 28 }, // preset box
        { 428, 30, 80, 32 }, // bypass
        { 446, 90, 24, 282 }, // in
        { 478, 90, 24, 282 }, // out
    };

    // Must hold before the loop, because child dereferences the pointer for its index and that is
    // null past the last child.
    ASSERT_EQ (editor->getNumChildComponents(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (child (i).getBounds(), expected[i]) << i;

    // The value boxes take the window's colours: theme text, no outline.
    for (int i = 0; i < 3; ++i)
    {
        auto& slider = *child (i).getChildComponent (0);
        // The slider creates this label itself, so its colours show what reaches it from the
        // window's look and feel.
        auto* valueBox = dynamic_cast<juce::Label*> (slider.getChildComponent (0));
        ASSERT_NE (valueBox, nullptr);
        EXPECT_EQ (valueBox->findColour (juce::Label::outlineColourId), juce::Colours::transparentBlack);
        EXPECT_EQ (valueBox->findColour (juce::Label::textColourId), theme.text);
    }

    EXPECT_EQ (bypassButton().getButtonText(), "BYPASS");
    // Items are counted from 0 but their ids from 1, so the item at index 4 has the id 5.
    EXPECT_EQ (presetBox().getNumItems(), 5);
    EXPECT_EQ (presetBox().getItemText (2), "Auto-Pan");
    EXPECT_EQ (presetBox().getItemId (4), 5);
}

// Opens the editor with known levels and bypass on, then checks one or more pixels of each region.
// Levels and bypass are set before opening, so the first picture already has to show them.
TEST_F (EditorFixture, Pixels)
{
    processor.levels[0] = 0.5f;
    processor.levels[1] = 1.0f;
    test::setParameter (processor, "bypass", 1.0f);
    open();
    // One tick is enough, because a rising level is shown at once.
    MeterTestAccess::tick (meter (0));
    MeterTestAccess::tick (meter (1));

    const auto image = snapshot (*editor);
    EXPECT_TRUE (near (image.getPixelAt (5, 5), theme.background));
    EXPECT_TRUE (near (image.getPixelAt (5, 395), theme.background));
    // The centre of the glow: half of the width of 530 and y 150, where the accent lies over the
    // background at its full alpha of 0x1f.
    EXPECT_TRUE (near (image.getPixelAt (265, 150), theme.background.overlaidWith (theme.accent.withAlpha ((juce::uint8) 0x1f))));
    // Small letters have few pixels in the pure colour, the rest being softened edges, so the
    // minimum is low.
    EXPECT_GT (countPixels (image, { 20, 16, 60, 14 }, theme.accent), 5); // "VYX"
    EXPECT_GT (countPixels (image, { 20, 28, 360, 30 }, theme.text), 20); // "TREMOLO"
    EXPECT_GT (countPixels (image, { 26, 88, 120, 286 }, theme.track), 100); // a knob's track
    EXPECT_GT (countPixels (image, { 26, 88, 120, 286 }, theme.accentBright), 10); // and its pointer
    // The point is 250 px down the input meter, well below the bar's top at about 28.
    EXPECT_TRUE (near (image.getPixelAt (458, 340), theme.secondary)); // IN at -6 dB
    // Row 10 of the output meter, which a bar at full scale covers, since it starts at 2.
    EXPECT_TRUE (near (image.getPixelAt (490, 100), theme.danger)); // OUT at full scale

    // Bypass on: the button lit in the accent (JUCE's button drawing desaturates it a little).
    EXPECT_TRUE (near (image.getPixelAt (434, 46), theme.accent.withMultipliedSaturation (0.9f), 3));
}

// Repaints one editor after changes of theme, size, scale, offset and clip, and compares each
// result with plain drawing. If the editor kept anything from an earlier paint that no longer
// fits, the pictures would differ.
TEST_F (EditorFixture, BackgroundFollowsThemeSizeAndScale)
{
    // The editor's own painting, drawn plainly with the theme's values.
    const auto drawPlainly = [] (juce::Graphics& g, int width, int height)
    {
        g.fillAll (theme.background);
        // A radial glow around y 150 that fades out at y 320, so its radius is 170 whatever the
        // editor's size. The steps that clip at 300 and 323 lie on either side of where it ends.
        g.setGradientFill (juce::ColourGradient (theme.accent.withAlpha ((juce::uint8) 0x1f), (float) width * 0.5f, 150.0f,
                                                 theme.background.withAlpha ((juce::uint8) 0), (float) width * 0.5f, 320.0f, true));
        g.fillRect (0, 0, width, height);

        g.setColour (theme.accent);
        g.setFont (vyx::ui::monoFont (theme.smallSize + 1.0f, true));
        g.drawText ("VYX", juce::Rectangle<float> (20.0f, 16.0f, 60.0f, 14.0f), juce::Justification::left, true);
        g.setColour (theme.text);
        g.setFont (vyx::ui::sansFont (theme.titleSize, true));
        g.drawText ("TREMOLO", juce::Rectangle<float> (20.0f, 28.0f, 360.0f, 30.0f), juce::Justification::left, true);
        g.setColour (theme.textDim);
        g.setFont (vyx::ui::sansFont (theme.smallSize + 1.0f, false));
        g.drawText ("Tremolo / auto-pan", juce::Rectangle<float> (20.0f, 58.0f, 360.0f, 16.0f), juce::Justification::left, true);
    };

    // Created before the first step, so it holds the untouched theme. The last step also returns
    // to that copy while the editor is still open.
    ThemeRestorer restorer;
    auto& shared = vyx::ui::mutableTheme();
    // Lies under the painting in most steps, so pixels that are left unpainted, or covered by a
    // translucent background, show this colour in both pictures.
    const auto window = juce::Colour (0xff203040);

    // One after the other on one editor: each step changes what its painting depends on.
    const struct
    {
        const char* name;
        // Changes add up: a new background stays in place through the later steps until another
        // one replaces it.
        std::function<void (vyx::ui::Theme&, juce::Component&)> change;
        Surface surface;
    } steps[] {
        { "as opened", [] (auto&, auto&) {}, {} },
        { "the meters repainted", [] (auto&, auto&) {}, { 1.0f, { -446, -90 }, { 446, 90, 56, 282 }, window } },
        { "repainted at the glow's edge", [] (auto&, auto&) {}, { 1.0f, { 0, -300 }, { 0, 300, 530, 100 }, window } },
        { "repainted just beyond the glow", [] (auto&, auto&) {}, { 1.0f, { 0, -323 }, { 0, 323, 530, 77 }, window } },
        { "another background", [] (auto& t, auto&)
          { t.background = juce::Colour (0xff2a1010); },
          {} },
        { "another accent", [] (auto& t, auto&)
          { t.accent = juce::Colour (0xff30c050); },
          { 1.0f, {}, {}, window } },
        { "other text colours and sizes", [] (auto& t, auto&)
          {
              t.text = juce::Colour (0xff8080ff);
              t.textDim = juce::Colour (0xffff8080);
              t.titleSize = 30.0f;
              t.smallSize = 13.0f;
          },
          {} },
        { "a larger size", [] (auto&, auto& e)
          { e.setSize (600, 450); },
          { 1.0f, {}, {}, window } },
        { "twice the pixels", [] (auto&, auto&) {}, { 2.0f, {}, {}, window } },
        { "one and a half the pixels, in a parent", [] (auto&, auto&) {}, { 1.5f, { 10, 6 }, {}, window } },
        { "at its place in a parent", [] (auto&, auto&) {}, { 1.0f, { 37, 11 }, {}, window } },
        { "a translucent background", [] (auto& t, auto&)
          { t.background = juce::Colour (0x80102030); },
          { 1.0f, {}, {}, window } },
        { "the theme and size it opened with", [&] (auto& t, auto& e)
          {
              t = restorer.saved;
              e.setSize (530, 400);
          },
          { 1.0f, {}, {}, window } },
    };

    // Opened once for the whole list; a new editor per step would have nothing left over from
    // earlier paints.
    open();

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        // The theme is changed without telling the editor, so its next paint has to notice the new
        // values by itself.
        step.change (shared, *editor);
        // Read after the change, because some steps resize the editor.
        const juce::Point<int> size (editor->getWidth(), editor->getHeight());

        // Calls paint alone, which leaves the children out, as the plain drawing has none.
        const auto painted = step.surface.paint (size, [&] (juce::Graphics& g)
                                                 { editor->paint (g); });
        const auto expected = step.surface.paint (size, [&] (juce::Graphics& g)
                                                  { drawPlainly (g, size.x, size.y); });

        // Compares the whole image, so pixels outside the clip must be untouched as well. A
        // failure does not stop the later steps.
        EXPECT_TRUE (samePixels (painted, expected, painted.getBounds()));
    }
}

// Follows programs and bypass in both directions between processor and editor. A program's number
// is one less than its id in the box, so program 2 is shown as id 3.
TEST_F (EditorFixture, PresetBoxAndBypass)
{
    processor.setCurrentProgram (2);
    ChangeCounter host;
    // Added after the first program is set, so those changes are not counted.
    processor.addListener (&host);

    open();
    EXPECT_EQ (presetBox().getSelectedId(), 3);
    EXPECT_EQ (host.changes, 0); // showing the program does not apply it again

    presetBox().setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_EQ (host.changes, 3); // one program applied: rate, depth, stereo
    EXPECT_NEAR (test::getParameter (processor, "rate"), 1.0f, 1.0e-4f);

    // A program change from the host leaves the box alone.
    processor.setCurrentProgram (0);
    EXPECT_EQ (presetBox().getSelectedId(), 4);

    // A click toggles "bypass", and the button follows the parameter.
    bypassButton().triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return juce::exactlyEqual (test::getParameter (processor, "bypass"), 1.0f); }));
    EXPECT_TRUE (bypassButton().getToggleState());

    // The other direction: the parameter is set and the button has to follow.
    test::setParameter (processor, "bypass", 0.0f);
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return ! bypassButton().getToggleState(); }));

    // The counter is local to this test, while the processor lives on until the fixture is
    // destroyed, so it must not keep the pointer.
    processor.removeListener (&host);

    // Reopened, the editor shows the program the host chose meanwhile.
    close();
    open();
    EXPECT_EQ (presetBox().getSelectedId(), 1);

    // A new processor's editor shows the first preset.
    TremoloProcessor fresh;
    std::unique_ptr<juce::AudioProcessorEditor> freshEditor (fresh.createEditorIfNeeded());
    EXPECT_EQ (dynamic_cast<juce::ComboBox&> (*freshEditor->getChildComponent (3)).getSelectedId(), 1);
    // This editor is not the fixture's, so the processor has to be told here; the pointer then
    // deletes the editor before the processor goes, being declared after it.
    fresh.editorBeingDeleted (freshEditor.get());
}

// Looks for crashes and leftovers when editors are opened and closed a hundred times around a
// running processor.
TEST_F (EditorFixture, OpeningAndClosingRepeatedly)
{
    // Meters ticking and the processor running while editors come and go.
    processor.prepareToPlay (48000.0, 256);
    auto buffer = test::noise (2, 256);
    juce::MidiBuffer midi;

    for (int i = 0; i < 100; ++i)
    {
        open();
        // The block is processed in place, so each round takes the previous round's output as its
        // input.
        processor.processBlock (buffer, midi);
        // Rounds 0, 10, 20 and so on pump longer, which gives the meters' timers more chance to
        // fire; the others close the editor soon after it opens.
        pumpMessages (i % 10 == 0 ? 40 : 1);
        // The picture is thrown away: painting the editor is what counts here.
        snapshot (*editor);
        close();
    }

    // Shows that the processor was told of the last editor's end and holds no pointer to it.
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}
