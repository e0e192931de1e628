// The editor as a screen reader and the keyboard meet it: the accessibility tree the framework
// hands the platform (roles, titles, values, actions), the order Tab visits the controls in, and
// every action and key carried through to the parameter and to the host as one gesture. The
// editor stands on the desktop, as in a host, and keys come in through its window.
#include "MessageLoop.h"
#include "PluginEditor.h"
#include "TestHelpers.h"
#include "ui/Theme.h"

#if JUCE_LINUX
    #include "IgnoreBadAtoms.h"
#endif

namespace
{
    using test::pumpMessages;
    using test::pumpMessagesUntil;

    /** What the host hears of the parameters, in order: "begin rate", "perform rate", "end rate". */
    struct HostRecorder final : juce::AudioProcessorListener
    {
        explicit HostRecorder (TremoloProcessor& p)
            : processor (p)
        {
            // Events are recorded from here on. The tests create the recorder after open(), so
            // whatever opening the editor does to the parameters is not in the list.
            processor.addListener (this);
        }

        ~HostRecorder() override
        {
            // The processor keeps a plain pointer to its listeners, so this must run while it
            // still exists. A recorder local to a test body satisfies that: it goes before
            // TearDown() and before the fixture's processor.
            processor.removeListener (this);
        }

        // The new value is dropped: the recorder checks order and number of events, and the tests
        // read the value from the parameter itself.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            record ("perform", index);
        }

        // The listener interface requires this override. Changes that are not a parameter's value
        // or gesture are left out of the record.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override
        {
        }

        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
        {
            record ("begin", index);
        }

        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
        {
            record ("end", index);
        }

        std::vector<std::string> take()
        {
            // Leaves the list empty, so each call returns just what happened since the one before.
            // The tests also call it to discard the events of their own setup.
            return std::exchange (events, {});
        }

        void record (const char* what, int index)
        {
            // The host's index is the position in getParameters(). A parameter without an ID is
            // recorded by that number, as in "begin 3", so it still shows up in a failed
            // comparison.
            const auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]);
            events.push_back (std::string (what) + " " + (parameter != nullptr ? parameter->paramID.toStdString() : std::to_string (index)));
        }

        TremoloProcessor& processor;
        std::vector<std::string> events;
    };

    /** One gesture on a parameter, as a drag makes it. */
    std::vector<std::string> oneGesture (const std::string& id)
    {
        // Compared as a whole list, so a second "perform", a missing "end" or an event of another
        // parameter fails the test.
        return { "begin " + id, "perform " + id, "end " + id };
    }

    /** The accessibility tree below a handler, in the order a screen reader reads it, without
        the elements it skips. */
    void collect (const juce::AccessibilityHandler& handler, std::vector<juce::AccessibilityHandler*>& elements)
    {
        for (auto* child : handler.getChildren())
        {
            // An ignored element is left out, but the walk still goes into it below: a knob inside
            // an ignored frame is found. A parent comes before its children.
            if (! child->isIgnored())
                elements.push_back (child);

            collect (*child, elements);
        }
    }

    juce::String valueText (const juce::AccessibilityHandler& element)
    {
        // Elements without a value have no value interface. The text returned for them makes the
        // comparison fail readably instead of dereferencing null.
        if (auto* value = element.getValueInterface())
            return value->getCurrentValueAsString();

        return "(none)";
    }

    // Fixture for the tests below: a fresh processor per test, and an editor that exists from
    // open() until TearDown(). Controls are reached in two ways: element() finds what a screen
    // reader sees by its title, while knob(), presetBox() and bypassButton() go by child position
    // in the editor.
    struct AccessibleEditor : ::testing::Test
    {
        // Declared before the editor so that it is destroyed after it; the editor refers to it.
        TremoloProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;

        static void SetUpTestSuite()
        {
#if JUCE_LINUX
            // Runs once, ahead of the first test, and so before any of these tests opens a window.
            test::ignoreBadAtoms();
#endif
        }

        void open()
        {
            // The caller owns the editor returned, hence the unique_ptr. It gets its window from
            // addToDesktop(), and the wait is for that window to be showing: focus, keys and the
            // accessibility handlers all depend on it.
            editor.reset (processor.createEditorIfNeeded());
            editor->addToDesktop (0);
            editor->setVisible (true);
            ASSERT_TRUE (pumpMessagesUntil ([this]
                                            { return editor->isShowing() && editor->getPeer() != nullptr; }));
        }

        void TearDown() override
        {
            // The processor remembers its active editor and has to be told before that editor is
            // deleted. The pointer is null when a test never got as far as open().
            if (editor != nullptr)
                processor.editorBeingDeleted (editor.get());

            editor.reset();
        }

        std::vector<juce::AccessibilityHandler*> tree()
        {
            std::vector<juce::AccessibilityHandler*> elements;
            // A component has a handler only while it is in a window, so the editor must be on the
            // desktop when this is called. The pointers collected belong to the components, not to
            // the caller.
            collect (*editor->getAccessibilityHandler(), elements);
            return elements;
        }

        juce::AccessibilityHandler& element (const juce::String& title)
        {
            // Takes the first element whose title matches exactly, searching the tree afresh on
            // each call.
            for (auto* e : tree())
                if (e->getTitle() == title)
                    return *e;

            ADD_FAILURE() << "no element " << title;
            // A reference has to be returned even after the failure is recorded, so the editor's
            // own handler stands in and the test runs on.
            return *editor->getAccessibilityHandler();
        }

        juce::Component& knob (int index)
        {
            // Children 0, 1 and 2 of the editor are the frames of Rate, Depth and Stereo, and the
            // first child of a frame is the slider. The numbers follow the order of the editor's
            // children, which is not the order they are read or tabbed in: there the preset box,
            // child 3, comes first.
            return *editor->getChildComponent (index)->getChildComponent (0);
        }

        juce::Component& presetBox()
        {
            return *editor->getChildComponent (3);
        }

        juce::Component& bypassButton()
        {
            return *editor->getChildComponent (4);
        }

        /** Gives the control the keyboard focus, as a click or the window's activation does. */
        void focus (juce::Component& control)
        {
            control.grabKeyboardFocus();
            // The window system may grant the focus later, so the messages are pumped until it
            // arrives. The false asks for the control itself; focus on one of its children would
            // not do.
            ASSERT_TRUE (pumpMessagesUntil ([&]
                                            { return control.hasKeyboardFocus (false); }))
                << "the window took no keyboard focus";
        }

        /** A key coming into the editor's window; true when the plug-in used it. */
        bool press (const juce::KeyPress& key)
        {
            // The peer offers the key to the focused component and then to its parents in turn, as
            // for a key from the system. False means none of them took it, which is what lets a
            // host have it.
            return editor->getPeer()->handleKeyPress (key);
        }

        juce::Image picture()
        {
            // At scale 1 a pixel of the picture is a unit of the editor's coordinates, so control
            // bounds can be used on it directly.
            return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        }
    };

    ::testing::AssertionResult samePicture (const juce::Image& a, const juce::Image& b)
    {
        // Walks the bounds of a, so both pictures must be the same size. The first differing pixel
        // ends the comparison and is named in the message.
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return ::testing::AssertionFailure() << "(" << x << ", " << y << ") differs";

        return ::testing::AssertionSuccess();
    }

    int accentPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        const auto accent = vyx::ui::mutableTheme().accent;
        int count = 0;

        for (auto y = area.getY(); y < area.getBottom(); ++y)
            for (auto x = area.getX(); x < area.getRight(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);

                // Red and green must each be within 39 of the accent's, which lets slightly
                // blended pixels count. Blue is held under a fixed 120 instead of being compared
                // with the accent's.
                if (std::abs ((int) pixel.getRed() - (int) accent.getRed()) < 40 &&
                    std::abs ((int) pixel.getGreen() - (int) accent.getGreen()) < 40 &&
                    pixel.getBlue() < 120)
                    ++count;
            }

        return count;
    }

    const auto shift = juce::ModifierKeys::shiftModifier;
}

//==============================================================================
TEST_F (AccessibleEditor, TreeAsAScreenReaderReadsIt)
{
    // A linear level: 20 * log10 (0.5) is -6.02 dB, which the input meter is expected to read as
    // "-6.0 dB" further down.
    processor.levels[0] = 0.5f;
    open();

    // Listed in reading order and compared by position, so a control that moves in the tree fails
    // the test even if its own properties are right.
    const struct
    {
        juce::AccessibilityRole role;
        const char* title;
        const char* value;
        bool focusable, checkable;
    } expected[] {
        { juce::AccessibilityRole::comboBox, "Preset", "Gentle", true, false },
        { juce::AccessibilityRole::button, "Bypass", "Off", true, true }, // a button with a toggle state
        { juce::AccessibilityRole::slider, "Rate", "5.00 Hz", true, false },
        { juce::AccessibilityRole::slider, "Depth", "60%", true, false },
        { juce::AccessibilityRole::slider, "Stereo", "0%", true, false },
        { juce::AccessibilityRole::progressBar, "Input level", "below -60 dB", false, false },
        { juce::AccessibilityRole::progressBar, "Output level", "below -60 dB", false, false },
    };

    // The controls alone: the editor, each knob's frame, its caption and its value box are
    // not elements of their own (the knob speaks for all of them).
    EXPECT_TRUE (editor->getAccessibilityHandler()->isIgnored());
    const auto elements = tree();
    // Must stop the test on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ (elements.size(), std::size (expected));

    for (size_t i = 0; i < elements.size(); ++i)
    {
        const auto& e = *elements[i];
        const auto& x = expected[i];
        SCOPED_TRACE (x.title);
        EXPECT_EQ (e.getRole(), x.role);
        EXPECT_EQ (e.getTitle(), x.title);
        EXPECT_EQ (valueText (e), x.value);
        EXPECT_EQ (e.getComponent().getWantsKeyboardFocus(), x.focusable);
        EXPECT_EQ (e.getCurrentState().isCheckable(), x.checkable);
    }

    // The knobs' values can be set, the others only read; the knobs' range is the parameter's,
    // stepped by the keys' fine step.
    const struct
    {
        const char* title;
        double minimum, maximum, step;
    } ranges[] {
        { "Rate", 0.1, 16.0, 0.1 },
        { "Depth", 0.0, 100.0, 1.0 },
        { "Stereo", 0.0, 100.0, 1.0 },
        { "Input level", -60.0, 0.0, 0.1 },
    };

    for (const auto& r : ranges)
    {
        SCOPED_TRACE (r.title);
        auto* value = element (r.title).getValueInterface();
        ASSERT_NE (value, nullptr);
        EXPECT_EQ (value->isReadOnly(), juce::String (r.title).endsWith ("level"));
        const auto range = value->getRange();
        // The ends are compared loosely because a range kept in float is slightly off: 0.1f is
        // about 1.5e-9 above 0.1. The step's tolerance of 1.0e-9 is tighter than that, so a step
        // of 0.1 has to be held in double precision.
        EXPECT_NEAR (range.getMinimumValue(), r.minimum, 1.0e-6);
        EXPECT_NEAR (range.getMaximumValue(), r.maximum, 1.0e-6);
        EXPECT_NEAR (range.getInterval(), r.step, 1.0e-9);
    }

    // The meters read the level they show, once it shows.
    auto& inMeter = dynamic_cast<vyx::ui::MeterComponent&> (*editor->getChildComponent (5));
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return inMeter.getDisplayLevel() > 0.0f; }));
    EXPECT_EQ (valueText (element ("Input level")), "-6.0 dB");

    // The window a host puts the editor in is named after the plug-in, unless the host named it.
    for (const juce::String hostsTitle : { "", "Track 1: VYX TREMOLO" })
    {
        juce::Component window;
        window.setTitle (hostsTitle);
        // Adding the editor to a parent takes it off the desktop, as when a host embeds it. The
        // title is set first because the editor decides on joining the window: an empty title is
        // filled in, a host's own is kept.
        window.addChildComponent (*editor);
        EXPECT_EQ (window.getTitle(), hostsTitle.isEmpty() ? "VYX TREMOLO" : hostsTitle);
        window.removeChildComponent (editor.get());
    }
    // The editor has no window after the loop, and without one element() below would find no
    // handler to start from.
    editor->addToDesktop (0);

    // The preset box opens the list of the five programs.
    EXPECT_TRUE (element ("Preset").getActions().contains (juce::AccessibilityActionType::showMenu));
    auto& box = dynamic_cast<juce::ComboBox&> (presetBox());
    // Items and programs share their index, so the counts have to agree before the names are
    // compared one by one.
    ASSERT_EQ (box.getNumItems(), processor.getNumPrograms());
    for (int i = 0; i < box.getNumItems(); ++i)
        EXPECT_EQ (box.getItemText (i), processor.getProgramName (i));
}

TEST_F (AccessibleEditor, EveryActionIsOneGestureToTheHost)
{
    open();
    HostRecorder host (processor);

    using Action = std::function<void (juce::AccessibilityValueInterface&)>;
    // A step is the current value plus or minus the interval the range reports, so these cases
    // also check that the interval suits the knob: Rate goes from 5.0 to 5.1, Depth from 60 to 61.
    const Action increment = [] (auto& v)
    { v.setValue (v.getCurrentValue() + v.getRange().getInterval()); };
    const Action decrement = [] (auto& v)
    { v.setValue (v.getCurrentValue() - v.getRange().getInterval()); };

    // The rows depend on their order, as nothing is reset between them. Rate runs 5.0, 5.1, 5.0,
    // 7.25, 12.5 and Stereo 0, 1, 100, 99; a row moved or inserted changes what the next one
    // starts from. The 7.25 lies between two steps of 0.1 and must be kept as it is, not rounded
    // to a step.
    const struct
    {
        const char* title;
        const char* id;
        const char* name;
        Action action;
        float value;
        const char* text;
    } cases[] {
        { "Rate", "rate", "increment", increment, 5.1f, "5.10 Hz" },
        { "Rate", "rate", "decrement", decrement, 5.0f, "5.00 Hz" },
        { "Rate", "rate", "set value", [] (auto& v)
          { v.setValue (7.25); },
          7.25f, "7.25 Hz" },
        { "Rate", "rate", "set value as text", [] (auto& v)
          { v.setValueAsString ("12.5 Hz"); },
          12.5f, "12.50 Hz" },
        { "Depth", "depth", "increment", increment, 61.0f, "61%" },
        { "Depth", "depth", "set value as text", [] (auto& v)
          { v.setValueAsString ("35%"); },
          35.0f, "35%" },
        { "Stereo", "stereo", "increment", increment, 1.0f, "1%" },
        { "Stereo", "stereo", "set value", [] (auto& v)
          { v.setValue (100.0); },
          100.0f, "100%" },
        { "Stereo", "stereo", "decrement", decrement, 99.0f, "99%" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.title) + ", " + c.name);
        auto& knob = element (c.title);
        ASSERT_NE (knob.getValueInterface(), nullptr);
        c.action (*knob.getValueInterface());
        EXPECT_NEAR (test::getParameter (processor, c.id), c.value, 1.0e-4f);
        EXPECT_EQ (valueText (knob), c.text);
        // Taking the events here also clears them for the next row.
        EXPECT_EQ (host.take(), oneGesture (c.id));
    }

    // Bypass toggles, as one gesture, and reads its state.
    auto& bypass = element ("Bypass");
    // invoke() returns false when the element has no such action. The checked state may follow
    // later through the message loop, hence the wait before the parameter and the gesture are
    // looked at.
    ASSERT_TRUE (bypass.getActions().invoke (juce::AccessibilityActionType::toggle));
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return bypass.getCurrentState().isChecked(); }));
    EXPECT_EQ (test::getParameter (processor, "bypass"), 1.0f);
    EXPECT_EQ (host.take(), oneGesture ("bypass"));

    // The meters take nothing.
    element ("Output level").getValueInterface()->setValue (-3.0);
    // The bypass gesture was already taken above, so anything in the list now would come from
    // setting the meter.
    EXPECT_TRUE (host.take().empty());
}

TEST_F (AccessibleEditor, TabVisitsTheControlsAsTheyStand)
{
    open();

    // In terms of the editor's children this is 3, 4, 0, 1, 2: Tab follows the layout, not the
    // order of the children.
    const std::vector<juce::Component*> order { &presetBox(), &bypassButton(), &knob (0), &knob (1), &knob (2) };

    juce::KeyboardFocusTraverser traverser;
    EXPECT_EQ (traverser.getAllComponents (editor.get()), order);

    // The window's first control takes the focus, as when the window is activated.
    editor->grabKeyboardFocus();
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return presetBox().hasKeyboardFocus (false); }));

    // Focus starts on order[0], so the first Tab should reach order[1]. The fifth gives 5 % 5 = 0,
    // which checks that Tab wraps from the last knob to the preset box.
    for (size_t i = 1; i <= order.size(); ++i)
    {
        EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::tabKey)));
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), order[i % order.size()]) << "Tab " << i;
    }

    // The forward loop ended on order[0], so the first Shift+Tab wraps back to order[4] and the
    // last one returns to order[0]. The decrement sits in the condition because i is unsigned and
    // could never be below zero.
    for (size_t i = order.size(); i-- > 0;)
    {
        EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::tabKey, shift, 0)));
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), order[i]) << "Shift+Tab to " << i;
    }
}

TEST_F (AccessibleEditor, KeysMoveAFocusedKnobAsOneGestureEach)
{
    open();
    HostRecorder host (processor);

    // Each row sets its own start value, so the rows are independent. Arrows move by the fine step
    // (0.1 Hz or 1%), the page keys by ten of them (1 Hz or 10%). Past an end the value is
    // clamped: 0.15 - 0.1 gives 0.1, not 0.05, and 15.5 + 1 gives 16.
    const struct
    {
        int knob;
        const char* id;
        float from;
        juce::KeyPress key;
        float to;
    } cases[] {
        { 0, "rate", 5.0f, juce::KeyPress (juce::KeyPress::upKey), 5.1f },
        { 0, "rate", 5.0f, juce::KeyPress (juce::KeyPress::rightKey), 5.1f },
        { 0, "rate", 5.0f, juce::KeyPress (juce::KeyPress::downKey), 4.9f },
        { 0, "rate", 5.0f, juce::KeyPress (juce::KeyPress::leftKey), 4.9f },
        { 0, "rate", 5.0f, juce::KeyPress (juce::KeyPress::pageUpKey), 6.0f },
        { 0, "rate", 5.0f, juce::KeyPress (juce::KeyPress::pageDownKey), 4.0f },
        { 0, "rate", 5.0f, juce::KeyPress (juce::KeyPress::homeKey), 0.1f },
        { 0, "rate", 5.0f, juce::KeyPress (juce::KeyPress::endKey), 16.0f },
        { 0, "rate", 0.15f, juce::KeyPress (juce::KeyPress::downKey), 0.1f }, // stops at the end
        { 0, "rate", 15.5f, juce::KeyPress (juce::KeyPress::pageUpKey), 16.0f },
        { 1, "depth", 60.0f, juce::KeyPress (juce::KeyPress::upKey), 61.0f },
        { 1, "depth", 60.0f, juce::KeyPress (juce::KeyPress::pageDownKey), 50.0f },
        { 1, "depth", 42.5f, juce::KeyPress (juce::KeyPress::endKey), 100.0f },
        { 2, "stereo", 0.0f, juce::KeyPress (juce::KeyPress::upKey), 1.0f },
        { 2, "stereo", 30.0f, juce::KeyPress (juce::KeyPress::homeKey), 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " from " + std::to_string (c.from) + ", " + c.key.getTextDescription().toStdString());
        test::setParameter (processor, c.id, c.from);
        // The slider may follow the parameter only once messages are pumped. A key pressed sooner
        // would step from the slider's old value, not from c.from.
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return std::abs (dynamic_cast<juce::Slider&> (knob (c.knob)).getValue() - c.from) < 1.0e-4; }));
        focus (knob (c.knob));
        // Drops the events caused by setting the start value, leaving those of the key alone to be
        // compared.
        host.take();

        EXPECT_TRUE (press (c.key));
        EXPECT_NEAR (test::getParameter (processor, c.id), c.to, 1.0e-4f);
        EXPECT_EQ (host.take(), oneGesture (c.id));
    }

    // At an end already, the key is the knob's, but nothing changes and the host hears nothing.
    test::setParameter (processor, "depth", 100.0f);
    // Gives the slider time to follow to 100 before the keys arrive; from a lower value they would
    // change it and make a gesture.
    pumpMessages (20);
    focus (knob (1));
    host.take();
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::endKey)));
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (host.take().empty());
}

TEST_F (AccessibleEditor, KeysTheEditorDoesNotUseGoToTheHost)
{
    open();
    HostRecorder host (processor);

    // Includes keys the controls might be thought to want: space on a button, and arrows or Home
    // with a modifier on a knob, which take those keys only when plain.
    const juce::KeyPress unused[] {
        juce::KeyPress (juce::KeyPress::spaceKey),
        juce::KeyPress ('r', {}, 'r'),
        juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0),
        juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::altModifier, 0),
        juce::KeyPress (juce::KeyPress::homeKey, shift, 0),
        juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 's'),
        juce::KeyPress (juce::KeyPress::F1Key),
    };

    for (auto* control : { &presetBox(), &bypassButton(), &knob (0), &knob (1), &knob (2) })
    {
        focus (*control);
        SCOPED_TRACE (control->getTitle().toStdString());

        for (const auto& key : unused)
            EXPECT_FALSE (press (key)) << key.getTextDescription();
    }

    // A change or menu choice started by a key could arrive later through the message loop, so
    // time is allowed before checking that nothing happened.
    pumpMessages (50);
    EXPECT_TRUE (host.take().empty());
    EXPECT_EQ (test::getParameter (processor, "bypass"), 0.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Nothing focused: nothing is the editor's.
    juce::Component::unfocusAllComponents();
    // With no focused component the peer offers the key to the editor itself, which must decline
    // it as well.
    for (const auto& key : unused)
        EXPECT_FALSE (press (key)) << key.getTextDescription();
}

TEST_F (AccessibleEditor, FocusShowsOnlyOnceTheKeyboardMovesIt)
{
    // The reference picture comes from a second editor with its own processor that is never put in
    // a window, so no control in it can have the focus. Its processor is told before the editor
    // goes, as in TearDown().
    const auto asOpened = []
    {
        TremoloProcessor other;
        std::unique_ptr<juce::AudioProcessorEditor> plain (other.createEditorIfNeeded());
        auto image = plain->createComponentSnapshot (plain->getLocalBounds(), true, 1.0f);
        other.editorBeingDeleted (plain.get());
        return image;
    }();

    open();
    EXPECT_TRUE (samePicture (picture(), asOpened));

    // The focus the window gives its first control, or a click's, does not show.
    editor->grabKeyboardFocus();
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return presetBox().hasKeyboardFocus (false); }));
    // Time for a ring to appear if one were going to, so that the comparison does not pass merely
    // by being early.
    pumpMessages (50);
    EXPECT_TRUE (samePicture (picture(), asOpened));

    // Tab: a ring in the accent round the focused control, in the gap about it, and nowhere else.
    const juce::Rectangle<int> controls[] {
        { 298, 32, 122, 28 }, // preset box
        { 428, 30, 80, 32 }, // bypass
        { 26, 88, 120, 286 }, // rate
    };

    // Starts at 1 because the preset box, controls[0], already has the focus: the first Tab goes
    // to bypass and the second to Rate, so i is also the index of the control that should have the
    // ring.
    for (int i = 1; i < 3; ++i)
    {
        EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::tabKey)));
        pumpMessages (50);
        const auto image = picture();
        // Looks at all three controls after each Tab, so a ring left behind on the previous one is
        // caught. For bypass the strip is rows 26 and 27, 80 - 6 = 74 px wide, so 148 accent
        // pixels are expected there and none at the other two.
        for (int r = 0; r < 3; ++r)
        {
            // The ring's top edge, the two rows 3 and 4 px above the control, but for its corners.
            const auto edge = controls[r].withY (controls[r].getY() - 4).withHeight (2).reduced (3, 0);
            if (r == i)
                EXPECT_EQ (accentPixels (image, edge), edge.getWidth() * 2) << "ring " << r;
            else
                EXPECT_EQ (accentPixels (image, edge), 0) << "ring " << r;
        }
    }

    // A click hides it again: the picture is the one the editor opened with.
    auto& rate = knob (0);
    // The peer takes positions relative to its window, which is the editor, so the knob's centre
    // is converted from the knob's own coordinates.
    const auto centre = editor->getLocalArea (&rate, rate.getLocalBounds()).getCentre().toFloat();
    // Button down, then up with no modifiers at the same spot: a click without a drag. The knob's
    // value therefore stays put, which the final picture comparison relies on.
    editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, juce::ModifierKeys::leftButtonModifier,
                                         juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
    editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, {}, juce::MouseInputSource::defaultPressure,
                                         0.0f, juce::Time::currentTimeMillis());
    pumpMessages (50);
    // The knob does hold the focus now, so the matching picture below shows the ring is hidden,
    // not that the focus is gone.
    EXPECT_TRUE (rate.hasKeyboardFocus (false));
    EXPECT_TRUE (samePicture (picture(), asOpened));
}
