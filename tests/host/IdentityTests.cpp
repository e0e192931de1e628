// What a host reads from the module before and while it creates an instance.

#include "HostTestHelpers.h"
#include "InfoJson.h"

namespace hosttest
{
    namespace
    {
        // The last eight bytes of every class ID: "VyxnVtr1".
        const juce::String codesHex = "5679786E56747231";

        TEST (ModuleIdentity, FactoryInformation)
        {
            Loaded loaded;
            // Loaded reports a failed open itself and leaves the module null. This check keeps the
            // test from using the null pointer.
            ASSERT_NE (loaded.module, nullptr);

            const auto info = loaded.module->getFactoryInfo();
            EXPECT_EQ (info.vendor, "VYX Audio");
            EXPECT_EQ (info.url, "");
            EXPECT_EQ (info.email, "");
            EXPECT_EQ (info.flags, Steinberg::PFactoryInfo::kUnicode);
            // The number is checked besides the SDK's constant, so the test also fixes the value a
            // host reads.
            EXPECT_EQ (info.flags, 16);
        }

        TEST (ModuleIdentity, ClassList)
        {
            struct Expected
            {
                const char* category;
                const char* idPrefix;
                const char* subCategories;
            };

            // The order counts: entry i is compared with the class the factory lists at index i.
            // The prefixes are the first eight bytes of each class ID, as sixteen hex digits.
            const Expected expected[] = { { "Audio Module Class", "ABCDEF019182FAEB", "Fx" },
                                          { "Component Controller Class", "ABCDEF011234ABCD", "Fx" },
                                          { "Plugin Compatibility Class", "ABCDEF01C0DEF00D", "" } };

            Loaded loaded;
            ASSERT_NE (loaded.module, nullptr);
            const auto classes = loaded.module->getClasses();
            // The sizes must agree before the loop, which uses one index for both lists.
            ASSERT_EQ (classes.size(), std::size (expected));

            for (size_t i = 0; i < classes.size(); ++i)
            {
                const auto& c = classes[i];
                SCOPED_TRACE (expected[i].category);

                EXPECT_EQ (c.index, (int) i);
                EXPECT_EQ (c.category, expected[i].category);
                EXPECT_EQ (c.name, "VYX TREMOLO");
                EXPECT_EQ (c.classFlags, 0u);
                EXPECT_EQ (c.subCategories, expected[i].subCategories);
                EXPECT_EQ (c.vendor, "VYX Audio");
                EXPECT_EQ (c.version, "0.1.0");
                EXPECT_EQ (c.sdkVersion, "VST 3.7.12");
                // This is the SDK's kManyInstances, 0x7FFFFFFF, which sets no limit on the number
                // of instances.
                EXPECT_EQ (c.cardinality, 2147483647);
                // Prefix and shared ending make the full 16-byte ID in 32 hex digits. The first
                // class is ABCDEF019182FAEB5679786E56747231.
                EXPECT_EQ (c.classId, expected[i].idPrefix + codesHex);
                EXPECT_TRUE (c.unicodeInfoMatches);
            }
        }

        TEST (ModuleIdentity, CompatibilityJsonIsAnEmptyArray)
        {
            Loaded loaded;
            ASSERT_NE (loaded.module, nullptr);

            const auto json = loaded.module->getCompatibilityJson();
            ASSERT_TRUE (json.wasOk()) << json.getErrorMessage();
            // The text is compared as it stands, not parsed, so even a space between the brackets
            // would fail.
            EXPECT_EQ (*json, "[]");
        }

        TEST (ModuleIdentity, OnlyThirtyTwoBitProcessing)
        {
            Loaded loaded;
            // The instance is null if the module did not open or if it could not create one.
            // Loaded has already reported the reason in both cases.
            ASSERT_NE (loaded.instance, nullptr);

            EXPECT_TRUE (loaded.instance->canProcessSampleSize (Steinberg::Vst::kSample32));
            EXPECT_FALSE (loaded.instance->canProcessSampleSize (Steinberg::Vst::kSample64));
        }

        TEST (ModuleIdentity, StereoAudioBusesAndNoEventBuses)
        {
            Loaded loaded;
            ASSERT_NE (loaded.instance, nullptr);
            const auto buses = loaded.instance->getBuses();
            // The buses are read by position below, input first and output second, so the test
            // stops here if there are not exactly two.
            ASSERT_EQ (buses.size(), 2u);

            EXPECT_TRUE (buses[0].isInput && buses[0].isAudio && buses[0].isMain && buses[0].isDefaultActive);
            EXPECT_EQ (buses[0].name, "Input");
            EXPECT_EQ (buses[0].channelCount, 2);

            EXPECT_TRUE (! buses[1].isInput && buses[1].isAudio && buses[1].isMain && buses[1].isDefaultActive);
            EXPECT_EQ (buses[1].name, "Output");
            EXPECT_EQ (buses[1].channelCount, 2);
        }

        // Both conditions are tested: the two sides must be equal, and the layout must be mono or
        // stereo. 5.1 on both sides matches but is still refused.
        TEST (ModuleIdentity, AcceptsOnlyMatchingMonoOrStereoLayouts)
        {
            struct Case
            {
                juce::uint64 in, out;
                bool accepted;
            };

            const auto mono = monoArrangement(), stereo = stereoArrangement();
            // The cast gives the SDK's constant the type of the fields in Case, since the braces
            // of the table do not allow a narrowing conversion.
            const auto surround = (juce::uint64) Steinberg::Vst::SpeakerArr::k51;
            const Case cases[] = { { mono, mono, true },
                                   { stereo, stereo, true },
                                   { mono, stereo, false },
                                   { stereo, mono, false },
                                   { surround, surround, false },
                                   { stereo, surround, false } };

            Loaded loaded;
            ASSERT_NE (loaded.instance, nullptr);

            // One instance answers all the cases, and EXPECT lets the rest run after a wrong
            // answer. The message gives the two arrangements as numbers.
            for (const auto& c : cases)
                EXPECT_EQ (loaded.instance->acceptsArrangement (c.in, c.out), c.accepted) << "in " << c.in << ", out " << c.out;
        }

        TEST (ModuleIdentity, InfoJsonCarriesWhatTheHostSees)
        {
            Loaded loaded;
            // Checking the instance is enough for both pointers used below, because Loaded creates
            // an instance only after it has set the module.
            ASSERT_NE (loaded.instance, nullptr);

            const auto info = describeModule (*loaded.module, *loaded.instance);
            EXPECT_EQ (info["factory"]["vendor"].toString(), "VYX Audio");
            // The counts agree with what is listed elsewhere: three classes as in the ClassList
            // test, and six parameters as in the ids namespace of the helpers.
            EXPECT_EQ (info["classes"].size(), 3);
            EXPECT_EQ (info["parameters"].size(), 6);
            // Indices start at zero, so this is the second flag of the sixth and last parameter,
            // and the line below reads the fifth program of the first list. A change in the order
            // of parameters, flags or programs breaks these checks.
            EXPECT_EQ (info["parameters"][5]["flagNames"][1].toString(), "programChange");
            EXPECT_EQ (info["programLists"][0]["programs"][4].toString(), "Wide Pan");
            EXPECT_EQ (info["compatibilityJson"].toString(), "[]");
            EXPECT_FALSE ((bool) info["sampleSizes"]["64"]);
        }
    } // namespace
} // namespace hosttest
