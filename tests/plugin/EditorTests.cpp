// The editor: its layout at its only size, its pixels, the background at any size and scale, the
// preset box and bypass as a host hears them, and opening and closing it again and again.
#include "ComponentPictures.h"
#include "MessageLoop.h"
#include "PluginEditor.h"
#include "TestHelpers.h"

namespace
{
    using namespace test;
    using vyx::ui::MeterTestAccess;

    struct EditorFixture : ::testing::Test
    {
        TremoloProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;

        void open()
        {
            editor.reset (processor.createEditorIfNeeded());
        }

        juce::Component& child (int index)
        {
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
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override
        {
        }
        int changes = 0;
    };

    /** Puts the shared theme back as it was when it goes. */
    struct ThemeRestorer
    {
        ~ThemeRestorer()
        {
            vyx::ui::mutableTheme() = saved;
        }

        const vyx::ui::Theme saved = vyx::ui::mutableTheme();
    };
}

//==============================================================================
TEST_F (EditorFixture, LayoutAtItsOnlySize)
{
    open();
    EXPECT_EQ (editor->getWidth(), 530);
    EXPECT_EQ (editor->getHeight(), 400);
    EXPECT_FALSE (editor->isResizable());

    const juce::Rectangle<int> expected[] {
        { 26, 88, 120, 286 }, // rate
        { 162, 88, 120, 286 }, // depth
        { 298, 88, 120, 286 }, // stereo
        { 298, 32, 122, 28 }, // preset box
        { 428, 30, 80, 32 }, // bypass
        { 446, 90, 24, 282 }, // in
        { 478, 90, 24, 282 }, // out
    };

    ASSERT_EQ (editor->getNumChildComponents(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (child (i).getBounds(), expected[i]) << i;

    // The value boxes take the window's colours: theme text, no outline.
    for (int i = 0; i < 3; ++i)
    {
        auto& slider = *child (i).getChildComponent (0);
        auto* valueBox = dynamic_cast<juce::Label*> (slider.getChildComponent (0));
        ASSERT_NE (valueBox, nullptr);
        EXPECT_EQ (valueBox->findColour (juce::Label::outlineColourId), juce::Colours::transparentBlack);
        EXPECT_EQ (valueBox->findColour (juce::Label::textColourId), theme.text);
    }

    EXPECT_EQ (bypassButton().getButtonText(), "BYPASS");
    EXPECT_EQ (presetBox().getNumItems(), 5);
    EXPECT_EQ (presetBox().getItemText (2), "Auto-Pan");
    EXPECT_EQ (presetBox().getItemId (4), 5);
}

TEST_F (EditorFixture, Pixels)
{
    processor.levels[0] = 0.5f;
    processor.levels[1] = 1.0f;
    test::setParameter (processor, "bypass", 1.0f);
    open();
    MeterTestAccess::tick (meter (0));
    MeterTestAccess::tick (meter (1));

    const auto image = snapshot (*editor);
    EXPECT_TRUE (near (image.getPixelAt (5, 5), theme.background));
    EXPECT_TRUE (near (image.getPixelAt (5, 395), theme.background));
    EXPECT_TRUE (near (image.getPixelAt (265, 150), theme.background.overlaidWith (theme.accent.withAlpha ((juce::uint8) 0x1f))));
    EXPECT_GT (countPixels (image, { 20, 16, 60, 14 }, theme.accent), 5); // "VYX"
    EXPECT_GT (countPixels (image, { 20, 28, 360, 30 }, theme.text), 20); // "TREMOLO"
    EXPECT_GT (countPixels (image, { 26, 88, 120, 286 }, theme.track), 100); // a knob's track
    EXPECT_GT (countPixels (image, { 26, 88, 120, 286 }, theme.accentBright), 10); // and its pointer
    EXPECT_TRUE (near (image.getPixelAt (458, 340), theme.secondary)); // IN at -6 dB
    EXPECT_TRUE (near (image.getPixelAt (490, 100), theme.danger)); // OUT at full scale

    // Bypass on: the button lit in the accent (JUCE's button drawing desaturates it a little).
    EXPECT_TRUE (near (image.getPixelAt (434, 46), theme.accent.withMultipliedSaturation (0.9f), 3));
}

TEST_F (EditorFixture, BackgroundFollowsThemeSizeAndScale)
{
    // The editor's own painting, drawn plainly with the theme's values.
    const auto drawPlainly = [] (juce::Graphics& g, int width, int height)
    {
        g.fillAll (theme.background);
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

    ThemeRestorer restorer;
    auto& shared = vyx::ui::mutableTheme();
    const auto window = juce::Colour (0xff203040);

    // One after the other on one editor: each step changes what its painting depends on.
    const struct
    {
        const char* name;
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

    open();

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.change (shared, *editor);
        const juce::Point<int> size (editor->getWidth(), editor->getHeight());

        const auto painted = step.surface.paint (size, [&] (juce::Graphics& g)
                                                 { editor->paint (g); });
        const auto expected = step.surface.paint (size, [&] (juce::Graphics& g)
                                                  { drawPlainly (g, size.x, size.y); });

        EXPECT_TRUE (samePixels (painted, expected, painted.getBounds()));
    }
}

TEST_F (EditorFixture, PresetBoxAndBypass)
{
    processor.setCurrentProgram (2);
    ChangeCounter host;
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

    test::setParameter (processor, "bypass", 0.0f);
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return ! bypassButton().getToggleState(); }));

    processor.removeListener (&host);

    // Reopened, the editor shows the program the host chose meanwhile.
    close();
    open();
    EXPECT_EQ (presetBox().getSelectedId(), 1);

    // A new processor's editor shows the first preset.
    TremoloProcessor fresh;
    std::unique_ptr<juce::AudioProcessorEditor> freshEditor (fresh.createEditorIfNeeded());
    EXPECT_EQ (dynamic_cast<juce::ComboBox&> (*freshEditor->getChildComponent (3)).getSelectedId(), 1);
    fresh.editorBeingDeleted (freshEditor.get());
}

TEST_F (EditorFixture, OpeningAndClosingRepeatedly)
{
    // Meters ticking and the processor running while editors come and go.
    processor.prepareToPlay (48000.0, 256);
    auto buffer = test::noise (2, 256);
    juce::MidiBuffer midi;

    for (int i = 0; i < 100; ++i)
    {
        open();
        processor.processBlock (buffer, midi);
        pumpMessages (i % 10 == 0 ? 40 : 1);
        snapshot (*editor);
        close();
    }

    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}
