#pragma once

#include "JuceHeaders.h"

#include <vector>

/** Which channels of a set's recordings are which microphone: an optional element of the
    mapping, `<microphones><pair name="Close" left="1" right="2"/>...</microphones>`, channels
    counted from 1 as a recording's are. Nothing mixes by it yet: it names the pairs for whoever
    will.

    A pair is kept when its name is not blank and not another pair's, and its two channels are
    different, within the recordings' channels and in no earlier pair; every other is left out
    (and named by the set check). A mapping that says nothing has no pairs. */
struct MicrophonePair
{
    juce::String name;
    int left = 0, right = 0; // channel indices, from 0
};

namespace MicrophonePairs
{
/** The mapping root's pairs that hold for recordings of `numChannels` channels; each one left
    out goes to `problems` (when given) with why. */
std::vector<MicrophonePair> read (const juce::ValueTree& mapping, int numChannels,
                                  juce::StringArray* problems = nullptr);
} // namespace MicrophonePairs
