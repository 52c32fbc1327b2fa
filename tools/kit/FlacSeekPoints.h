#pragma once

#include "loading/FlacSeekTable.h"

namespace kit
{
/** Decodes the file once and, on the way, notes the frame that holds each recording's first
    sample and measures each recording's RMS level (its loudest channel's, over its range, by the
    loader's rule: see RmsAccumulator). Then writes a SEEKTABLE with one point per such frame, in place of
    any table the file had. The file is rewritten beside and renamed over, so a failure leaves it
    as it was. `rmsOut` gets one level per recording, in order; a range past the end of the
    stream measures the frames that exist. False, with `error` set, when the file does not decode
    cleanly or cannot be rewritten. */
bool addSeekPoints (const juce::File& flac, const std::vector<juce::Range<juce::int64>>& recordings,
                    std::vector<float>& rmsOut, juce::String& error);
} // namespace kit
