#pragma once

#include "Vst3Module.h"

namespace vyx::host
{
    /** Names of the VST3 parameter flags that are set, e.g. ["automatable", "bypass"]. */
    juce::StringArray describeParameterFlags (int flags);

    /** Everything a host sees of the module and one instance of it, as a JSON tree: the factory
        and class list, the parameters with sample value texts, units, program lists, buses, the
        layouts the plug-in accepts, the sample sizes and the compatibility JSON. */
    juce::var describeModule (const Vst3Module&, Vst3Instance&);
} // namespace vyx::host
