#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Reading a saved state back: the bytes into a tree that trusts nothing in them,
    and that tree into one the parameters can take whole.
*/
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

    /** Mends a tree that read() returned before it replaces the parameters'
        state. A parameter that the tree does not name keeps its current value,
        and so does one whose saved value is not a finite number, which would
        otherwise reach the audio. A child without a value stands for the
        default, and a value outside the range for the end the parameter clamps
        it to: both are written in, so that the next save carries what the
        parameter holds. Missing children go at the end in the order of their
        IDs, as the parameter tree itself adds them.
    */
    void repair (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters);
}
