#pragma once

// The VST3 SDK's interface headers as JUCE carries them. Their IIDs and the SDK helper classes
// used here (MemoryStream, HostApplication) are compiled into JUCE's VST3 hosting code, which
// vyx_host_juce contains.
#include <juce_audio_processors/juce_audio_processors.h>

#ifndef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY
    #define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#endif
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <public.sdk/source/vst/hosting/hostclasses.h>

namespace vyx::host
{
    /** A VST3 UTF-16 string as a juce::String. */
    inline juce::String fromVstString (const Steinberg::char16* text)
    {
        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
    }

    /** Copies a juce::String into a VST3 String128, truncated if it is too long. */
    inline void toVstString (const juce::String& text, Steinberg::Vst::String128 out)
    {
        text.copyToUTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (out),
                          sizeof (Steinberg::Vst::String128));
    }
} // namespace vyx::host
