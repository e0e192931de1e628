// The component state a host stores with its project, and restoring it.

#include "HostTestHelpers.h"

namespace hosttest
{
    namespace
    {
        TEST (HostState, PluginTreeFollowedByTheWrappersTrailer)
        {
            Loaded loaded;
            ASSERT_NE (loaded.instance, nullptr);
            const auto state = loaded.state();

            EXPECT_TRUE (state.pluginBlockIsOneTree);
            EXPECT_EQ (state.pluginTree.getType().toString(), "PARAMETERS");

            struct Expected
            {
                const char* id;
                double value;
            };

            // Ordered by id, unlike the controller's list, and compared by index. The host's
            // bypass and the program have no entry among these children.
            const Expected expected[] = { { "bypass", 0.0 }, { "depth", 60.0 }, { "rate", 5.0 }, { "stereo", 0.0 } };
            // Fatal, since the loop takes its bound from the tree and indexes expected with it.
            ASSERT_EQ (state.pluginTree.getNumChildren(), (int) std::size (expected));

            for (int i = 0; i < state.pluginTree.getNumChildren(); ++i)
            {
                const auto child = state.pluginTree.getChild (i);
                EXPECT_EQ (child.getType().toString(), "PARAM");
                EXPECT_EQ (child["id"].toString(), expected[i].id);
                // Through the wrapper the values have been through a normalised float and back.
                EXPECT_NEAR ((double) child["value"], expected[i].value, 1.0e-5) << expected[i].id;
            }

            EXPECT_EQ (state.privateData.getType().toString(), "JUCEPrivateData");
            // Checked before the value, because a missing property would also convert to false and
            // let the next line pass. This flag is separate from the "bypass" child in the
            // plug-in's own tree.
            EXPECT_TRUE (state.privateData.hasProperty ("Bypass"));
            EXPECT_FALSE ((bool) state.privateData["Bypass"]);
        }

        TEST (HostState, RestoringIntoAFreshInstanceGivesTheSameValuesAndBytes)
        {
            Loaded loaded;
            ASSERT_NE (loaded.instance, nullptr);

            // The settings are given as plain values and come back normalised, ready for
            // setNormalised. Bypass is named by its id, ids::bypass, as two parameters share that
            // title.
            const auto settings = resolveSettings (*loaded.instance, {}, { "rate=7.5", "depth=33", "stereo=80", "773352680=1" });
            ASSERT_TRUE (settings.wasOk()) << settings.getErrorMessage();

            for (const auto& setting : *settings)
                ASSERT_TRUE (loaded.instance->setNormalised (setting.id, setting.normalised).wasOk()) << setting.description;

            const auto saved = loaded.instance->getState();
            ASSERT_TRUE (saved.wasOk()) << saved.getErrorMessage();
            // Checking the values before the restore separates a setting that never arrived from
            // one lost in setState.
            expectValues (SavedState::parse (*saved), { 7.5, 33, 80 }, "before saving");

            // The second instance comes from the same module and starts at the defaults 5, 60 and
            // 0, all different from the saved values, so a restore that did nothing would show.
            auto fresh = loaded.createAnother();
            ASSERT_NE (fresh, nullptr);
            ASSERT_TRUE (fresh->setState (*saved).wasOk());

            const auto restored = fresh->getState();
            ASSERT_TRUE (restored.wasOk()) << restored.getErrorMessage();
            expectValues (SavedState::parse (*restored), { 7.5, 33, 80 }, "after restoring");
            // expectValues covers only rate, depth and stereo, so bypass needs its own check.
            EXPECT_EQ (SavedState::parse (*restored).getValue ("bypass"), 1.0);
            // Stricter than the tolerances above: saving again after a restore must reproduce the
            // whole block byte for byte, the wrapper's trailer included.
            EXPECT_EQ (*restored, *saved);

            // The controller shows the restored values too.
            EXPECT_EQ (fresh->getParameterText (ids::depth, fresh->getNormalised (ids::depth)), "33%");
            // The text is made from the controller's current value, so it would still read "5.00
            // Hz" if only the saved state had been updated.
            EXPECT_EQ (fresh->getParameterText (ids::rate, fresh->getNormalised (ids::rate)), "7.50 Hz");
        }
    } // namespace
} // namespace hosttest
