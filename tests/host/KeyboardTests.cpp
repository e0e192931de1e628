// The editor from the keyboard, through the bundle's VST3 view in a window of the test host's: a
// knob focused by a click takes the keys as the X server delivers them to the plug-in's window,
// and the host's component handler sees each change as one edit (beginEdit, performEdit,
// endEdit); Tab moves on to the next knob; keys the editor has no use for change nothing.

#include "EditorWindow.h"
#include "HostTestHelpers.h"

#include <X11/keysym.h>

namespace hosttest
{
    namespace
    {
        std::vector<juce::String> oneEdit (juce::uint32 id)
        {
            return { "begin " + juce::String (id), "perform " + juce::String (id), "end " + juce::String (id) };
        }

        TEST (EditorKeyboard, AFocusedKnobTakesTheKeysAsOneEditEach)
        {
            Loaded loaded;
            ASSERT_NE (loaded.instance, nullptr);
            auto& instance = *loaded.instance;

            auto opened = EditorWindow::open (instance);
            ASSERT_TRUE (opened.wasOk()) << opened.getErrorMessage();
            auto& window = **opened;
            window.pump (500);

            // A click on the DEPTH knob's dial gives it the focus (and, as a press and release
            // without a move, an edit gesture with no change in it).
            window.click (222, 231);
            window.pump (200);
            instance.takeEdits();

            const struct
            {
                unsigned long keysym;
                const char* name;
                juce::uint32 id;
                double normalised;
            } cases[] {
                { XK_Up, "Up", ids::depth, 0.61 },
                { XK_Right, "Right", ids::depth, 0.62 },
                { XK_Page_Down, "Page Down", ids::depth, 0.52 },
                { XK_Down, "Down", ids::depth, 0.51 },
                { XK_End, "End", ids::depth, 1.0 },
                { XK_Left, "Left", ids::depth, 0.99 },
                { XK_Home, "Home", ids::depth, 0.0 },
                { XK_Page_Up, "Page Up", ids::depth, 0.10 },
                { XK_Tab, nullptr, 0, 0.0 }, // on to STEREO
                { XK_Page_Up, "Page Up", ids::stereo, 0.10 },
            };

            for (const auto& c : cases)
            {
                window.key (c.keysym);
                window.pump (150);

                if (c.name == nullptr)
                {
                    EXPECT_TRUE (instance.takeEdits().empty());
                    continue;
                }

                SCOPED_TRACE (c.name);
                EXPECT_NEAR (instance.getNormalised (c.id), c.normalised, 1.0e-6);
                EXPECT_EQ (instance.takeEdits(), oneEdit (c.id));
            }

            // The space bar and a letter are not the editor's (keys with modifiers: the in-process
            // tests).
            for (auto keysym : { XK_space, XK_r })
            {
                window.key ((unsigned long) keysym);
                window.pump (150);
            }

            EXPECT_TRUE (instance.takeEdits().empty());
            EXPECT_NEAR (instance.getNormalised (ids::stereo), 0.10, 1.0e-6);
            EXPECT_NEAR (instance.getNormalised (ids::depth), 0.10, 1.0e-6);
            EXPECT_EQ (instance.getNormalised (ids::bypass), 0.0);
        }
    } // namespace
} // namespace hosttest
