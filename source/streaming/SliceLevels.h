#pragma once

#include "model/JuceHeaders.h"
#include "loading/FlacDecoding.h"

/** Measures each recording's RMS level (channel 0, over its frames that exist) in one pass over
    the monolith, holding one stretch at a time: for streamed recordings whose set does not say
    their level. The same values, bit for bit, as measuring the decoded monolith. False when the
    monolith cannot be read or `keepGoing` stopped it. */
bool measureSliceLevels (const juce::File& monolith, const std::vector<juce::Range<int>>& ranges,
                         std::vector<float>& levels, const FlacDecoding::Progress& keepGoing);
