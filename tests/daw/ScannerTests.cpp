// Ardour's VST3 scanner on the built bundle: what it records is what Ardour's plug-in list shows.

#include "DawHarness.h"

namespace dawtest
{
    namespace
    {
        // The steps build on each other: a scan that failed leaves nothing worth comparing, so its
        // result is asserted before the output is searched and the cache record is read.
        TEST (DawScanner, RecordsTheBundleAsAStereoEffect)
        {
            const Sandbox sandbox ("scanner");
            ASSERT_TRUE (sandbox.scan().succeeded()) << sandbox.scan().describe() << "\n"
                                                     << sandbox.scan().output;
            EXPECT_TRUE (sandbox.scan().output.contains ("Found Plugin: VYX TREMOLO")) << sandbox.scan().output;

            const auto record = sandbox.scanRecord();
            // An empty record would fail each comparison below with an empty value; stopping here
            // shows the scanner's own output instead.
            ASSERT_GT (record.size(), 0) << "no scan cache was written:\n"
                                         << sandbox.scan().output;

            // The values are compared as text, so the counts are strings too. The plug-in's
            // version comes from the build and follows it, while the SDK version is written out
            // and has to be changed here along with the SDK.
            const std::pair<const char*, const char*> expected[] = { { "name", "VYX TREMOLO" },
                                                                     { "vendor", "VYX Audio" },
                                                                     { "category", "Fx" },
                                                                     { "version", VYX_PLUGIN_VERSION },
                                                                     { "sdk-version", "VST 3.7.12" },
                                                                     { "n_inputs", "2" },
                                                                     { "n_outputs", "2" },
                                                                     { "n_aux_inputs", "0" },
                                                                     { "n_aux_outputs", "0" },
                                                                     { "n_midi_inputs", "0" },
                                                                     { "n_midi_outputs", "0" } };

            // EXPECT rather than ASSERT, so that one run names each attribute that differs.
            for (const auto& [attribute, value] : expected)
                EXPECT_EQ (record[attribute], value) << attribute;
        }
    } // namespace
} // namespace dawtest
