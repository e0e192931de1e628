#pragma once

#include "HostTestPaths.h"

#include "CapturedStandardError.h"

#include "AudioFiles.h"
#include "HostedPlugin.h"
#include "SavedState.h"
#include "Settings.h"
#include "Vst3Interfaces.h"
#include "Vst3Module.h"

#include <gtest/gtest.h>

namespace hosttest
{
    using namespace vyx::host;

    inline juce::File bundle()
    {
        return juce::File (VYX_TEST_BUNDLE);
    }

    /** The VST3 IDs of the parameters, as the host lists them. */
    namespace ids
    {
        constexpr juce::uint32 rate = 3493088, depth = 95472323, stereo = 1255118840, bypass = 773352680;
        constexpr juce::uint32 hostBypass = 1652125811, program = 1886548852;
    } // namespace ids

    /** The bundle opened and one instance created through the raw VST3 interfaces. */
    struct Loaded
    {
        Loaded()
        {
            juce::String error;
            module = Vst3Module::open (bundle(), error);

            if (module != nullptr)
                instance = module->createInstance (error);

            if (instance == nullptr)
                ADD_FAILURE() << "cannot load " << bundle().getFullPathName() << ": " << error;
        }

        /** A second instance of the same module. */
        std::unique_ptr<Vst3Instance> createAnother() const
        {
            juce::String error;
            return module->createInstance (error);
        }

        SavedState state() const
        {
            return SavedState::parse (instance->getState());
        }

        std::unique_ptr<Vst3Module> module;
        std::unique_ptr<Vst3Instance> instance;
    };

    /** The plain values of rate, depth and stereo in a saved state. */
    struct Values
    {
        double rate, depth, stereo;
    };

    inline void expectValues (const SavedState& state, Values expected, const juce::String& context)
    {
        SCOPED_TRACE (context.toStdString());
        EXPECT_NEAR (state.getValue ("rate").value_or (-1.0), expected.rate, 1.0e-4);
        EXPECT_NEAR (state.getValue ("depth").value_or (-1.0), expected.depth, 1.0e-4);
        EXPECT_NEAR (state.getValue ("stereo").value_or (-1.0), expected.stereo, 1.0e-4);
    }
} // namespace hosttest
