// Damaged project data, given to the bundle through IComponent::setState as a host gives it: the
// host must survive it, and whatever the plug-in then saves must restore to the same values.

#include "HostTestHelpers.h"

#include <limits>
#include <map>

namespace hosttest
{
    namespace
    {
        using ValueMap = std::map<juce::String, double>;

        // These strings are both the names looked up in a saved state and the keys of every
        // ValueMap, so an id added here also needs an entry in the ranges of expectSane and the
        // vstIds of shownValues, where the at() calls would otherwise throw.
        const char* const parameterIds[] { "rate", "depth", "stereo", "bypass" };

        // A failed save is recorded as a non-fatal failure and an empty block is returned, so the
        // caller runs on. ASSERT_TRUE could not be used here, because it returns without a value.
        juce::MemoryBlock stateOf (const Vst3Instance& instance)
        {
            auto state = instance.getState();
            EXPECT_TRUE (state.wasOk()) << state.getErrorMessage();
            return state.wasOk() ? state.take() : juce::MemoryBlock();
        }

        /** Damaged data may be refused; what counts is what the instance holds afterwards, which
            the controller then shows. */
        void restore (Vst3Instance& instance, const juce::MemoryBlock& state)
        {
            // The status is deliberately not checked. The controller is synchronised even after a
            // refusal, because shownValues reads the controller and would otherwise show values
            // from before the restore.
            [[maybe_unused]] const auto status = instance.setState (state);
            EXPECT_TRUE (instance.syncController().wasOk());
        }

        /** The plain values the instance saves; NaN for a parameter it does not name. */
        ValueMap savedValues (const Vst3Instance& instance)
        {
            const auto state = SavedState::parse (stateOf (instance));
            ValueMap values;

            // NaN makes a missing parameter fail instead of slipping through: std::isfinite
            // rejects it in expectSane, and each comparison with it is false, so same() rejects it
            // too.
            for (auto* id : parameterIds)
                values[id] = state.getValue (id).value_or (std::numeric_limits<double>::quiet_NaN());

            return values;
        }

        // Each assignment is text of the form "parameter=value", with the value in plain units. A
        // fatal failure leaves only this function: the remaining assignments are skipped, but the
        // calling test continues with the failure recorded.
        void set (Vst3Instance& instance, std::initializer_list<const char*> assignments)
        {
            for (auto* assignment : assignments)
            {
                // The plain value is converted to the normalised one the host interface takes, so
                // "rate=11.25" reaches setNormalised as an id and a normalised number.
                const auto setting = resolveParameter (instance, assignment);
                ASSERT_TRUE (setting.wasOk()) << setting.getErrorMessage();
                EXPECT_TRUE (instance.setNormalised (setting->id, setting->normalised).wasOk()) << assignment;
            }
        }

        // The tolerance is absolute and in plain units: 11.25 and 11.25005 count as the same,
        // 11.25 and 11.2502 do not. It absorbs the rounding of a trip through normalised values
        // and text. NaN is not the same as anything, itself included.
        bool same (double a, double b)
        {
            return std::abs (a - b) < 1.0e-4;
        }

        /** Every parameter named with a finite value inside its range. */
        void expectSane (const ValueMap& values, const juce::String& context)
        {
            // Plain ranges, both ends included. The check below allows 1.0e-6 beyond either end,
            // so a rate of 0.0999995 passes as a rounded 0.1, while 0.09 fails.
            const std::map<juce::String, juce::Range<double>> ranges {
                { "rate", { 0.1, 16.0 } }, { "depth", { 0.0, 100.0 } }, { "stereo", { 0.0, 100.0 } }, { "bypass", { 0.0, 1.0 } }
            };

            for (const auto& [id, value] : values)
            {
                EXPECT_TRUE (std::isfinite (value)) << context << ": " << id;
                EXPECT_TRUE (value >= ranges.at (id).getStart() - 1.0e-6 && value <= ranges.at (id).getEnd() + 1.0e-6)
                    << context << ": " << id << " = " << value;
            }
        }

        /** The parameters' values as the controller shows them, normalised. */
        ValueMap shownValues (const Vst3Instance& instance)
        {
            // Keyed by the same strings as the saved values, so both kinds of map can be walked
            // with parameterIds. The numbers themselves are normalised here and plain in
            // savedValues, so the two maps must not be compared with each other.
            const std::map<juce::String, juce::uint32> vstIds {
                { "rate", ids::rate }, { "depth", ids::depth }, { "stereo", ids::stereo }, { "bypass", ids::bypass }
            };

            ValueMap values;

            for (const auto& [id, vstId] : vstIds)
                values[id] = instance.getNormalised (vstId);

            return values;
        }

        /** What the instance saves restores into another instance holding other values. */
        void expectSaveRestoresTheSameValues (const Vst3Instance& instance, Vst3Instance& other, const juce::String& context)
        {
            // Read from the controller, so the instance must have been synchronised since its last
            // restore; restore() sees to that.
            const auto expected = shownValues (instance);
            // The other instance is reused from call to call and may still hold the values
            // expected now. Moving it away first means a restore that does nothing is noticed:
            // 13.5, 91 and 3 differ from the rate, depth and stereo set in SetUp and in
            // prepareTarget.
            set (other, { "rate=13.5", "depth=91", "stereo=3", "773352680=1" });
            restore (other, stateOf (instance));
            const auto restored = shownValues (other);

            // The controller shows each value, a float, as a double.
            for (auto* id : parameterIds)
                EXPECT_EQ ((float) restored.at (id), (float) expected.at (id)) << context << ": " << id;
        }

        /** A component state: the plug-in's block, then a trailer in the wrapper's layout around the
            given tree bytes, declaring their real size unless told otherwise. */
        juce::MemoryBlock withTrailer (const juce::MemoryBlock& pluginBlock, const juce::MemoryBlock& trailerTree, std::optional<juce::int64> declaredSize)
        {
            // The tree's size is written after the tree, so the trailer can be located by walking
            // back from the end: the closing text, the size, the tree, then eight zero bytes. A
            // 100-byte block with a 40-byte tree gives 100 + 8 + 40 + 8 + 15 = 171 bytes.
            juce::MemoryOutputStream out;
            out.write (pluginBlock.getData(), pluginBlock.getSize());
            out.writeInt64 (0);
            out.write (trailerTree.getData(), trailerTree.getSize());
            out.writeInt64 (declaredSize.value_or ((juce::int64) trailerTree.getSize()));
            // The stream operator writes the 15 characters without a terminating zero, unlike
            // writeString, so the state ends exactly with this text.
            out << "JUCEPrivateData";
            return out.getMemoryBlock();
        }

        // Runs the writer on an empty stream and returns what it wrote, which lets a case in a
        // table build its bytes in place.
        juce::MemoryBlock bytes (std::function<void (juce::MemoryOutputStream&)> write)
        {
            juce::MemoryOutputStream out;
            write (out);
            return out.getMemoryBlock();
        }

        //==============================================================================
        struct DamagedState : public ::testing::Test
        {
            void SetUp() override
            {
                // A fatal failure in SetUp keeps the test body from running, so the tests may use
                // the instances without checking them again.
                ASSERT_NE (loaded.instance, nullptr);
                set (*loaded.instance, { "rate=11.25", "depth=33", "stereo=71.4", "773352680=1" });
                // The undamaged reference for all the tests: the raw bytes to damage, the same
                // bytes split into their parts, and the plain values as read back from a save.
                // Taking the values from a save means they already include any rounding.
                saved = stateOf (*loaded.instance);
                savedState = SavedState::parse (saved);
                values = savedValues (*loaded.instance);

                // The target receives the damaged data and the other instance receives what the
                // target saves. The loaded instance is left alone from here on, so the reference
                // stays valid.
                target = loaded.createAnother();
                other = loaded.createAnother();
                ASSERT_NE (target, nullptr);
                ASSERT_NE (other, nullptr);
            }

            /** Lines other than the framework's assertions about corrupted data (which is what these
                tests feed it) go on to the real standard error, where the tests look for failures. */
            void TearDown() override
            {
                // The range expression is evaluated once before the loop body, so the capture is
                // released before the first line is written to std::cerr. GoogleTest runs TearDown
                // after a failed SetUp as well, so those lines are passed on too.
                for (const auto& line : CapturedStandardError::withoutReaderAssertions (captured.release()))
                    std::cerr << line << std::endl;
            }

            /** Gives the target values unlike both the saved ones and the defaults. */
            ValueMap prepareTarget()
            {
                // Needed before every restore, since the target is shared by all the cases of a
                // test: without it, correct values left by the previous case would hide a restore
                // that lost them. The values returned are read back from a save, so they compare
                // directly with later ones.
                set (*target, { "rate=2.5", "depth=20", "stereo=40", "773352680=0" });
                return savedValues (*target);
            }

            // Members are built in this order and destroyed in reverse, so the capture exists
            // before the plug-in is loaded, and the target and other instances are gone before the
            // loaded one is.
            CapturedStandardError captured;
            Loaded loaded;
            juce::MemoryBlock saved;
            SavedState savedState;
            ValueMap values;
            std::unique_ptr<Vst3Instance> target, other;
        };

        TEST_F (DamagedState, EveryCutPointKeepsOrRestoresEachValue)
        {
            // Covers each proper, non-empty prefix of the saved state; the empty block and the
            // whole one are left out.
            for (size_t size = 1; size < saved.getSize(); ++size)
            {
                const auto context = "cut at " + juce::String ((int) size);
                const auto before = prepareTarget();
                restore (*target, juce::MemoryBlock (saved.getData(), size));
                const auto restored = savedValues (*target);

                // Each parameter is judged alone, so a mixture of old and saved values is
                // accepted. A rate of 2.5 or 11.25 passes; 1.25, as from a number cut short, lies
                // within the range but fails here.
                for (auto* id : parameterIds)
                    EXPECT_TRUE (same (restored.at (id), before.at (id)) || same (restored.at (id), values.at (id)))
                        << context << ": " << id << " = " << restored.at (id);

                expectSane (restored, context);
                expectSaveRestoresTheSameValues (*target, *other, context);
            }
        }

        TEST_F (DamagedState, TrailersThatCannotBeTrustedNeitherCrashNorStall)
        {
            const auto& block = savedState.pluginBlock;
            // A well-formed tree, taken from the real save, so that in the first four cases the
            // declared size is the only thing wrong.
            const auto trailer = bytes ([&] (auto& out)
                                        { savedState.privateData.writeToStream (out); });
            // The largest int, 2^31 - 1, which the case names round up to 2^31.
            constexpr auto huge = 0x7fffffff;

            // -2^31 as a compressed int: a negative sign and 2^31, whose negation overflows an int.
            static constexpr char lowest[] { '\x84', 0, 0, 0, '\x80' };

            // Trees of the trailer's type whose one property, "Bypass", holds the given value bytes.
            const auto bypassHolding = [] (std::function<void (juce::MemoryOutputStream&)> value)
            {
                // Writes the type, a count of one property, its name and then the value bytes. No
                // count of children follows, so the data also ends right after the value.
                return bytes ([&] (auto& out)
                              { out.writeString ("JUCEPrivateData"); out.writeCompressedInt (1); out.writeString ("Bypass"); value (out); });
            };

            const struct
            {
                // Used only in failure messages, to tell which case failed.
                const char* name;
                // The nested cases repeat a header announcing one more level. For the children
                // that is "X" with its zero, no properties and one child, 5 bytes a level or about
                // 1 MB in all, and a reader recursing once per level would need 200000 stack
                // frames.
                juce::MemoryBlock tree;
                // Empty means the tree's real size. For a 100-byte block and a 40-byte tree, 148
                // bytes precede the size field. "One byte past the block" declares 141, which
                // leaves 7: one fewer than the eight zero bytes that must also fit in front of the
                // tree.
                std::optional<juce::int64> declaredSize;
                // True if the block must still restore in full. It is false for the size one byte
                // too large: counting back that far starts the tree on the last of the zero bytes,
                // and eight bytes before that lies the block's last byte, so the block may be
                // taken as one byte short.
                bool pluginBlockIntact;
            } cases[] {
                { "size 2^31", trailer, (juce::int64) 1 << 31, true },
                { "size -1", trailer, -1, true },
                { "size one byte past the block", trailer, (juce::int64) (block.getSize() + trailer.getSize()) + 1, true },
                { "size one byte too large", trailer, (juce::int64) trailer.getSize() + 1, false },
                { "tree claiming 2^31 properties", bytes ([] (auto& out)
                                                          { out.writeString ("JUCEPrivateData"); out.writeCompressedInt (huge); }),
                  {},
                  true },
                { "tree claiming 2^31 children", bytes ([] (auto& out)
                                                        { out.writeString ("JUCEPrivateData"); out.writeCompressedInt (0); out.writeCompressedInt (huge); }),
                  {},
                  true },
                { "tree claiming -2^31 properties", bytes ([] (auto& out)
                                                           { out.writeString ("JUCEPrivateData"); out.write (lowest, sizeof (lowest)); }),
                  {},
                  true },
                { "value of -2^31 bytes", bypassHolding ([] (auto& out)
                                                         { out.write (lowest, sizeof (lowest)); }),
                  {},
                  true },
                { "property named twice, a list of text then a list holding a NaN", bytes ([] (auto& out)
                                                                                           {
                                                                                                out.writeString ("JUCEPrivateData");
                                                                                                // Both properties have the same name, so the second
                                                                                                // value meets the one already stored instead of
                                                                                                // adding a property. The order matters: the list of
                                                                                                // text has to be there when the list holding the NaN
                                                                                                // arrives.
                                                                                                out.writeCompressedInt (2);
                                                                                                out.writeString ("Bypass");
                                                                                                juce::var (juce::Array<juce::var> { "x" }).writeToStream (out);
                                                                                                out.writeString ("Bypass");
                                                                                                juce::var (juce::Array<juce::var> { std::numeric_limits<double>::quiet_NaN() }).writeToStream (out);
                                                                                                // No children, so the tree is complete and only its
                                                                                                // properties are unusual.
                                                                                                out.writeCompressedInt (0); }),
                  {},
                  true },
                // In a value, 5 marks text and 7 a list; a lone 0xfa or 0xe0 0xa0 is a character cut short.
                { "text ending inside a character", bypassHolding ([] (auto& out)
                                                                   { out.writeCompressedInt (2); out.writeByte (5); out.writeByte ((char) 0xfa); }),
                  {},
                  true },
                { "property named twice, a list holding text ending inside a character then a list holding a switch state", bytes ([] (auto& out)
                                                                                                                                   {
                                                                                                                                       out.writeString ("JUCEPrivateData");
                                                                                                                                       out.writeCompressedInt (2);
                                                                                                                                       out.writeString ("Bypass");
                                                                                                                                       // The value's length in bytes: 1 for the list mark,
                                                                                                                                       // 2 for the element count, 2 for the element's
                                                                                                                                       // length, 1 for the text mark and 2 for the text. A
                                                                                                                                       // compressed int from 1 to 255 takes two bytes, its
                                                                                                                                       // byte count and the byte itself.
                                                                                                                                       out.writeCompressedInt (8);
                                                                                                                                       out.writeByte (7);
                                                                                                                                       out.writeCompressedInt (1);
                                                                                                                                       // The element's length: the text mark and the two
                                                                                                                                       // bytes of text.
                                                                                                                                       out.writeCompressedInt (3);
                                                                                                                                       out.writeByte (5);
                                                                                                                                       // Written raw with an explicit length, so no
                                                                                                                                       // terminating zero follows and the character is cut
                                                                                                                                       // off exactly where the element ends.
                                                                                                                                       out.write ("\xe0\xa0", 2);
                                                                                                                                       out.writeString ("Bypass");
                                                                                                                                       // A well-formed list under the same name, which
                                                                                                                                       // again has to replace the damaged one already
                                                                                                                                       // stored.
                                                                                                                                       juce::var (juce::Array<juce::var> { true }).writeToStream (out);
                                                                                                                                       out.writeCompressedInt (0); }),
                  {},
                  true },
                { "binary value of 2^31 bytes", bypassHolding ([] (auto& out)
                                                               { out.writeCompressedInt (huge); out.writeByte (8); }),
                  {},
                  true },
                { "array of 2^31 elements", bypassHolding ([] (auto& out)
                                                           { out.writeCompressedInt (6); out.writeByte (7); out.writeCompressedInt (huge); }),
                  {},
                  true },
                { "children nested 200000 deep", bytes ([] (auto& out)
                                                        { for (int i = 0; i < 200000; ++i) { out.writeString ("X"); out.writeCompressedInt (0); out.writeCompressedInt (1); } }),
                  {},
                  true },
                { "arrays nested 200000 deep", bypassHolding ([] (auto& out)
                                                              { for (int i = 0; i < 200000; ++i) { out.writeCompressedInt (6); out.writeByte (7); out.writeCompressedInt (1); } }),
                  {},
                  true },
            };

            for (const auto& c : cases)
            {
                const auto before = prepareTarget();
                // The plug-in's block goes in undamaged each time; only the trailer behind it
                // varies.
                restore (*target, withTrailer (block, c.tree, c.declaredSize));
                const auto restored = savedValues (*target);

                for (auto* id : parameterIds)
                {
                    // With an intact block, keeping the old values is a failure too: a bad trailer
                    // must not cost the user the parameters stored in front of it.
                    if (c.pluginBlockIntact)
                        EXPECT_TRUE (same (restored.at (id), values.at (id))) << c.name << ": " << id << " = " << restored.at (id);
                    else
                        EXPECT_TRUE (same (restored.at (id), before.at (id)) || same (restored.at (id), values.at (id))) << c.name << ": " << id;
                }

                expectSaveRestoresTheSameValues (*target, *other, c.name);
            }
        }

        TEST_F (DamagedState, NamesThatAreNotUtf8NeverMakeAnUnreadableSave)
        {
            using namespace std::string_literals;

            // Each replacement has the length of the text it replaces, since it is written over it
            // in place. The s suffix keeps the zero in "PARAM\0", without which the search would
            // stop at the start of "PARAMETERS". Octal escapes end after three digits, whereas a
            // hexadecimal one would swallow the E or e that follows.
            const struct
            {
                const char* name;
                // The three bytes break UTF-8 in different ways: \200 is a continuation byte with
                // no lead, \303 is a lead byte followed by a plain A, and \377 does not occur in
                // UTF-8 at all.
                std::string find, replace;
            } cases[] {
                { "root type", "PARAMETERS"s, "PARA\200ETERS"s },
                { "child type", "PARAM\0"s, "PA\303AM\0"s },
                { "property name", "value"s, "val\377e"s },
            };

            for (const auto& c : cases)
            {
                auto damaged = saved;
                const auto* begin = static_cast<const char*> (damaged.getData());
                // Finds the first occurrence only, so a single name is damaged and the rest of the
                // state stays as saved.
                const auto* found = std::search (begin, begin + damaged.getSize(), c.find.begin(), c.find.end());
                // Guards the write below: if the text were absent, the offset would be the end of
                // the block and nothing would be damaged, yet the case would pass.
                ASSERT_NE (found, begin + damaged.getSize()) << c.name;
                damaged.copyFrom (c.replace.data(), (int) (found - begin), c.replace.size());

                // The earlier values are not needed. A parameter whose name is damaged may keep
                // its value or lose it; what is checked is that the resulting save can be read.
                prepareTarget();
                restore (*target, damaged);
                expectSaveRestoresTheSameValues (*target, *other, c.name);
            }
        }

        TEST_F (DamagedState, ANameInADamagedTrailerNeverChangesALaterSave)
        {
            // The framework keeps one copy of each name, and its text comparison reads a lone lead
            // byte 0xEF as U+000F: once a damaged trailer has named a property "\xef", a later
            // well-formed name "\x0f" was saved as "\xef", which no restore reads.
            const auto trailer = bytes ([] (auto& out)
                                        {
                                            out.writeString ("JUCEPrivateData");
                                            out.writeCompressedInt (1);
                                            // Writes the byte and the literal's terminating zero,
                                            // making a complete name. It is written raw because
                                            // writeString takes a juce::String, which is meant to
                                            // hold valid text.
                                            out.write ("\xef", 2);
                                            // A value of zero length, then no children: apart from
                                            // the name, the tree is well formed.
                                            out.writeCompressedInt (0);
                                            out.writeCompressedInt (0); });

            // A ValueTree is a reference to shared data, so adding a child without copying first
            // would change savedState as well.
            auto tree = savedState.pluginTree.createCopy();
            // The added child uses an id that is not a parameter's, so it only carries the "\x0f"
            // name into the state and leaves the four values as they are.
            tree.addChild (juce::ValueTree ("PARAM", { { "id", "extra" }, { "\x0f", 1 } }), 0, nullptr);
            const auto block = bytes ([&] (auto& out)
                                      { tree.writeToStream (out); });

            prepareTarget();
            // The order is the point of the test: the trailer has to introduce its name before the
            // well-formed state brings in the similar one. The target is not prepared again in
            // between.
            restore (*target, withTrailer (savedState.pluginBlock, trailer, std::nullopt));
            restore (*target, block);
            expectSaveRestoresTheSameValues (*target, *other, "a name the trailer had named before");
        }
    } // namespace
} // namespace hosttest

namespace hosttest
{
    namespace
    {
        TEST_F (DamagedState, RandomDamageNeverCrashesNorLosesTheRoundTrip)
        {
            // The fixed seed makes every run produce the same damage, so the round number in a
            // failure message is enough to reproduce it.
            juce::Random random (0xda3a6e);

            for (int round = 0; round < 5000; ++round)
            {
                // A fresh copy each round, so damage does not build up from one round to the next.
                auto damaged = saved;
                // Takes the block's size at the moment of the call, so it follows a block that has
                // been cut. The result runs from 0 to size - 1, and the block must not be empty,
                // as nextInt needs a positive limit.
                const auto position = [&]
                { return random.nextInt ((int) damaged.getSize()); };

                switch (round % 4)
                {
                    case 0: // a few bytes changed
                        // Runs one to four times: if nextInt gives 2, n starts at 3 and the body
                        // runs for 2, 1 and 0. The same position may be drawn twice.
                        for (int n = 1 + random.nextInt (4); --n >= 0;)
                            damaged[(size_t) position()] = (char) random.nextInt (256);
                        break;

                    case 1: // cut short, and a byte changed before the cut
                        // The new size can be 0, hence the check before the next position is
                        // drawn.
                        damaged.setSize ((size_t) position());
                        if (damaged.getSize() > 0)
                            damaged[(size_t) position()] = (char) random.nextInt (256);
                        break;

                    case 2: // bytes inserted
                    {
                        // One to eight bytes, inserted in front of an existing byte, so everything
                        // from there on is shifted and the lengths stored earlier no longer match.
                        juce::MemoryBlock inserted ((size_t) 1 + (size_t) random.nextInt (8));
                        random.fillBitsRandomly (inserted.getData(), inserted.getSize());
                        damaged.insert (inserted.getData(), inserted.getSize(), (size_t) position());
                        break;
                    }

                    default: // a block of random bytes written over
                    {
                        const auto start = position();
                        // Overwrites 1 to 32 bytes, stopping at the end of the block. In a
                        // 200-byte block, a start of 190 with 31 drawn would end at 222 and is
                        // limited to 200, so 10 bytes change.
                        const auto end = juce::jmin (start + 1 + random.nextInt (32), (int) damaged.getSize());

                        for (auto i = start; i < end; ++i)
                            damaged[(size_t) i] = (char) random.nextInt (256);

                        break;
                    }
                }

                const auto context = "round " + juce::String (round);
                prepareTarget();
                restore (*target, damaged);
                // Only the ranges are checked, not the saved or earlier values: a changed digit
                // can leave a well-formed state with a different, valid number.
                expectSane (savedValues (*target), context);
                expectSaveRestoresTheSameValues (*target, *other, context);

                // Stops at the first bad round, as HasFailure also reports non-fatal failures,
                // including those recorded in the helpers.
                if (HasFailure())
                    break;
            }
        }
    } // namespace
} // namespace hosttest
