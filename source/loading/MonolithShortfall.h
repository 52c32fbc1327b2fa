#pragma once

#include "FlacDecoding.h"

/** What a decoded monolith lacks of the recordings its set places in it: frames past its end, or
    frames inside it that did not decode. Such a set still plays, silent where frames are missing;
    this is what is told about it. */
namespace MonolithShortfall
{
/** The first stretch of `missing` (sorted, disjoint) that overlaps `slice`, or an empty range. */
juce::Range<int> firstMissingIn (juce::Range<int> slice, const FlacDecoding::MissingFrames& missing);

/** Empty when every slice lies whole in the `decodedFrames` frames and none overlaps `missing`;
    else one sentence naming the file and how many of the recordings lack frames, then where it
    ends or which frames did not decode. */
juce::String describe (const juce::String& fileName, int decodedFrames, const FlacDecoding::MissingFrames& missing,
                       const std::vector<juce::Range<int>>& slices);
} // namespace MonolithShortfall
