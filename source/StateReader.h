#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace StateReader
{
    /** Reads one tree in juce::ValueTree's binary stream format, as
        juce::ValueTree::readFromData does, but trusts no count in the data: a
        count larger than the bytes left, a value cut short or nesting deeper
        than any saved state ends the read there, keeping what came before.
        Damaged project data therefore cannot stall or exhaust the host.
        Returns an invalid tree when not even the root's type can be read.
    */
    juce::ValueTree read (const void* data, size_t numBytes);
}
