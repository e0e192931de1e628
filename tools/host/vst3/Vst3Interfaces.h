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

#include <optional>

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

    /** A fixed-size UTF-8 field of a VST3 info struct, which need not end in a zero. */
    inline juce::String fromAscii (const char* text, size_t fieldSize)
    {
        return juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + strnlen (text, fieldSize)));
    }

    /** A class ID as 32 upper-case hex digits, in the SDK's own form (FUID::toString), which is
        the same on every system: on Windows a TUID holds a COM GUID, whose first three fields are
        stored little-endian, so its bytes in order would read otherwise there. */
    inline juce::String classIdToHex (const Steinberg::TUID classId)
    {
        Steinberg::char8 text[33] {};
        Steinberg::FUID::fromTUID (classId).toString (text);
        return juce::String (text).toUpperCase();
    }

    /** Everything written to a MemoryStream, such as a state or a JSON text. */
    inline juce::MemoryBlock toMemoryBlock (Steinberg::MemoryStream& stream)
    {
        Steinberg::int64 size = 0;
        stream.tell (&size);
        return { stream.getData(), (size_t) size };
    }

    /** A stream holding a copy of the bytes, positioned at the start for reading. */
    inline Steinberg::IPtr<Steinberg::MemoryStream> toMemoryStream (const juce::MemoryBlock& block)
    {
        auto stream = Steinberg::owned (new Steinberg::MemoryStream());
        stream->write (const_cast<void*> (block.getData()), (Steinberg::int32) block.getSize(), nullptr);
        stream->seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
        return stream;
    }

    /** The info of the factory's first class of a category, such as kVstAudioEffectClass. */
    inline std::optional<Steinberg::PClassInfo> findClass (Steinberg::IPluginFactory& factory, const char* category)
    {
        for (Steinberg::int32 i = 0; i < factory.countClasses(); ++i)
        {
            Steinberg::PClassInfo info {};

            if (factory.getClassInfo (i, &info) == Steinberg::kResultOk && std::strcmp (info.category, category) == 0)
                return info;
        }

        return {};
    }
} // namespace vyx::host
