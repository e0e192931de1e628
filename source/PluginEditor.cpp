#include "PluginEditor.h"

#include "Params.h"
#include "Presets.h"
#include "ui/Theme.h"

namespace
{
    // The accent's glow: a radial gradient from the middle of the width at this height, fading
    // out over this radius.
    constexpr float glowCentreY = 150.0f;
    constexpr float glowRadius = 170.0f;

    /** The editor's background: the theme's background colour, with the accent glowing in it. */
    void drawBackground (juce::Graphics& g, const vyx::ui::Theme& theme, int width, int height)
    {
        g.fillAll (theme.background);

        const auto centre = (float) width * 0.5f;
        g.setGradientFill (juce::ColourGradient (theme.accent.withAlpha ((juce::uint8) 0x1f), centre, glowCentreY,
                                                 theme.background.withAlpha ((juce::uint8) 0), centre, glowCentreY + glowRadius, true));
        g.fillRect (juce::Rectangle<int> (width, height));
    }

    /** Where the glow can change a pixel (with a margin for rounding); beyond it the gradient is
        fully transparent. */
    juce::Rectangle<int> glowBounds (int width)
    {
        return juce::Rectangle<float> ((float) width * 0.5f - glowRadius, glowCentreY - glowRadius, 2.0f * glowRadius, 2.0f * glowRadius)
            .expanded (2.0f)
            .getSmallestIntegerContainer();
    }
}

TremoloEditor::TremoloEditor (TremoloProcessor& processorToEdit)
    : AudioProcessorEditor (processorToEdit), proc (processorToEdit)
{
    setLookAndFeel (&lnf);

    const std::pair<const char*, const char*> knobParameters[] {
        { Params::rate, "RATE" },
        { Params::depth, "DEPTH" },
        { Params::stereo, "STEREO" }
    };

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i] = std::make_unique<vyx::ui::LabeledKnob> (proc.apvts, knobParameters[i].first, knobParameters[i].second);
        addAndMakeVisible (*knobs[i]);
    }

    addAndMakeVisible (presetBox);
    presetBox.clear (juce::dontSendNotification);

    int itemId = 1;
    for (const auto& preset : Presets::getFactoryPresets())
        presetBox.addItem (preset.name, itemId++);

    // Read once: later program changes from the host do not move the box.
    presetBox.setSelectedId (proc.getCurrentProgram() + 1, juce::dontSendNotification);
    presetBox.onChange = [this]
    {
        if (const auto id = presetBox.getSelectedId(); id > 0)
            proc.setCurrentProgram (id - 1);
    };

    bypassButton.setClickingTogglesState (true);
    addAndMakeVisible (bypassButton);
    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (proc.apvts, Params::bypass, bypassButton);

    addAndMakeVisible (inMeter);
    addAndMakeVisible (outMeter);

    // What a screen reader calls each control, and the order Tab (and a screen reader) visits them
    // in: as they stand, header first; after the last, Tab goes round to the first. The meters
    // take no focus.
    presetBox.setTitle ("Preset");
    bypassButton.setTitle ("Bypass");
    inMeter.setTitle ("Input level");
    outMeter.setTitle ("Output level");

    int focusOrder = 1;
    for (auto* control : getFocusOrder())
        control->setExplicitFocusOrder (focusOrder++);

    juce::Desktop::getInstance().addFocusChangeListener (this);
    addMouseListener (this, true);

    // The knobs' value boxes were made before the knobs had a parent, with the
    // default look-and-feel's colours: have them made again with this one's.
    sendLookAndFeelChange();

    setSize (530, 400);
}

TremoloEditor::~TremoloEditor()
{
    setLookAndFeel (nullptr);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

//==============================================================================
void TremoloEditor::paint (juce::Graphics& g)
{
    const auto& theme = vyx::ui::mutableTheme();

    paintBackground (g, theme);

    g.setColour (theme.accent);
    g.setFont (vyx::ui::monoFont (theme.smallSize + 1.0f, true));
    g.drawText ("VYX", juce::Rectangle<float> (20.0f, 16.0f, 60.0f, 14.0f), juce::Justification::left, true);

    g.setColour (theme.text);
    g.setFont (vyx::ui::sansFont (theme.titleSize, true));
    g.drawText ("TREMOLO", juce::Rectangle<float> (20.0f, 28.0f, 360.0f, 30.0f), juce::Justification::left, true);

    g.setColour (theme.textDim);
    g.setFont (vyx::ui::sansFont (theme.smallSize + 1.0f, false));
    g.drawText ("Tremolo / auto-pan", juce::Rectangle<float> (20.0f, 58.0f, 360.0f, 16.0f), juce::Justification::left, true);
}

void TremoloEditor::paintOverChildren (juce::Graphics& g)
{
    if (! showsFocus)
        return;

    // A ring in the accent round the focused control, in the gap that surrounds it.
    for (auto* control : getFocusOrder())
    {
        if (control->hasKeyboardFocus (true))
        {
            g.setColour (vyx::ui::mutableTheme().accent);
            g.drawRoundedRectangle (control->getBounds().toFloat().expanded (3.0f), 5.0f, 2.0f);
        }
    }
}

bool TremoloEditor::keyPressed (const juce::KeyPress& key)
{
    // The window moves the focus on Tab, which no control takes; from then on the focused control
    // shows it. No key is used up here: what the controls leave is the host's.
    if (key.isKeyCode (juce::KeyPress::tabKey) && ! showsFocus)
    {
        showsFocus = true;
        repaint();
    }

    return false;
}

void TremoloEditor::mouseDown (const juce::MouseEvent&)
{
    if (showsFocus)
    {
        showsFocus = false;
        repaint();
    }
}

void TremoloEditor::parentHierarchyChanged()
{
    // The window a host gives the editor is what a screen reader names first: by the plug-in's
    // name, where the framework's wrapper leaves it unnamed (it would say "JUCE Application").
    if (auto* window = getTopLevelComponent(); window != this && window->getTitle().isEmpty())
        window->setTitle (proc.getName());
}

std::unique_ptr<juce::AccessibilityHandler> TremoloEditor::createAccessibilityHandler()
{
    // Only the panel that holds the controls: a screen reader meets the controls, in the window
    // named after the plug-in.
    return createIgnoredAccessibilityHandler (*this);
}

void TremoloEditor::globalFocusChanged (juce::Component*)
{
    if (showsFocus)
        repaint();
}

std::array<juce::Component*, 5> TremoloEditor::getFocusOrder() noexcept
{
    return { &presetBox, &bypassButton, knobs[0].get(), knobs[1].get(), knobs[2].get() };
}

void TremoloEditor::paintBackground (juce::Graphics& g, const vyx::ui::Theme& theme)
{
    // Over a translucent background the result depends on what lies under the editor.
    if (! theme.background.isOpaque())
    {
        drawBackground (g, theme, getWidth(), getHeight());
        return;
    }

    // Every meter tick repaints the background under the meters, which are not opaque: there,
    // beyond the glow's reach, the background is its plain colour.
    const auto clip = g.getClipBounds();

    if (! clip.intersects (glowBounds (getWidth())))
    {
        g.fillAll (theme.background);
        return;
    }

    // Elsewhere it is copied from an image of device pixels, drawn once.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto& image = getBackground (theme, scale);
    g.setOpacity (1.0f);

    // Copying an image costs a pass over every row it covers, so at one device pixel per pixel
    // only the part being repainted is copied.
    if (juce::exactlyEqual (scale, 1.0f))
    {
        const auto area = clip.getIntersection (getLocalBounds());
        g.drawImageAt (image.getClippedImage (area), area.getX(), area.getY());
    }
    else
    {
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale));
    }
}

const juce::Image& TremoloEditor::getBackground (const vyx::ui::Theme& theme, float scale)
{
    const BackgroundKey key { theme.background, theme.accent, getWidth(), getHeight(), scale };

    if (background.isNull() || ! (key == backgroundKey))
    {
        const auto deviceWidth = juce::jmax (1, (int) std::ceil ((float) key.width * scale));
        const auto deviceHeight = juce::jmax (1, (int) std::ceil ((float) key.height * scale));
        // Drawn by the framework's own renderer on every system (on Windows the native images are
        // Direct2D's, whose gradients differ from one driver to the next, and from Wine's)
        background = juce::Image (juce::Image::ARGB, deviceWidth, deviceHeight, true, juce::SoftwareImageType());

        juce::Graphics g (background);
        g.addTransform (juce::AffineTransform::scale (scale));
        drawBackground (g, theme, key.width, key.height);
        backgroundKey = key;
    }

    return background;
}

void TremoloEditor::resized()
{
    auto area = getLocalBounds().reduced (18);

    auto header = area.removeFromTop (56);
    header.removeFromLeft (180); // the painted title block
    bypassButton.setBounds (header.removeFromRight (88).reduced (4, 12));
    presetBox.setBounds (header.removeFromRight (130).reduced (4, 14));

    area.removeFromTop (6);

    auto meters = area.removeFromRight (76).reduced (6, 0);
    inMeter.setBounds (meters.removeFromLeft (meters.getWidth() / 2).reduced (4, 10));
    outMeter.setBounds (meters.reduced (4, 10));

    area.removeFromRight (8);

    const auto knobWidth = area.getWidth() / 3;
    for (auto& knob : knobs)
        knob->setBounds (area.removeFromLeft (knobWidth).reduced (8));
}
