/*
 * Holds the factory programs in one table, built on first use, whose order is the program index.
 * Values are in the parameters' own units, and bypass is absent, so choosing a program leaves it
 * alone.
 */
#include "Presets.h"

#include "Params.h"

namespace Presets
{
    const std::vector<Preset>& getFactoryPresets()
    {
        static const std::vector<Preset> presets {
            { "Gentle", { { Params::rate, 4.0f }, { Params::depth, 40.0f }, { Params::stereo, 0.0f } } },
            { "Choppy", { { Params::rate, 8.0f }, { Params::depth, 90.0f }, { Params::stereo, 0.0f } } },
            { "Auto-Pan", { { Params::rate, 2.0f }, { Params::depth, 80.0f }, { Params::stereo, 100.0f } } },
            { "Slow", { { Params::rate, 1.0f }, { Params::depth, 50.0f }, { Params::stereo, 0.0f } } },
            { "Wide Pan", { { Params::rate, 3.0f }, { Params::depth, 70.0f }, { Params::stereo, 100.0f } } },
        };

        return presets;
    }
}
