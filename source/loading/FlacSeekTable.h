#pragma once

#include "model/JuceHeaders.h"

#include <vector>

/** Seek points of a FLAC monolith: where the frame holding a recording's first sample starts, so
    that a reader can start decoding there instead of at the top of the file. */
struct FlacSeekPoint
{
    juce::int64 sample = 0;     // the frame's first sample
    juce::int64 byteOffset = 0; // from the first frame's header, as FLAC's SEEKTABLE counts
    int frameSamples = 0;
};

inline bool operator== (const FlacSeekPoint& a, const FlacSeekPoint& b) noexcept
{
    return a.sample == b.sample && a.byteOffset == b.byteOffset && a.frameSamples == b.frameSamples;
}
inline bool operator!= (const FlacSeekPoint& a, const FlacSeekPoint& b) noexcept
{
    return ! (a == b);
}

struct FlacLayout
{
    juce::int64 audioStart = 0;        // file offset of the first frame
    std::vector<FlacSeekPoint> points; // sorted, placeholders dropped
};

/** Reads where the frames start and the SEEKTABLE, with libFLAC's metadata reader. A table that
    contradicts itself or the file (samples not strictly increasing, offsets decreasing or past
    the file's end, overlapping frames, more than one table) is dropped: `points` stays empty and
    the file is still read. False when the file is not a FLAC file or not a regular file (a FIFO
    is never waited on). */
bool readFlacLayout (const juce::File& file, FlacLayout& layout);

/** Decodes the file once and, on the way, notes the frame that holds each recording's first
    sample and measures each recording's RMS level (its loudest channel's, over its range, by the
    loader's rule: see RmsAccumulator). Then writes a SEEKTABLE with one point per such frame, in place of
    any table the file had. The file is rewritten beside and renamed over, so a failure leaves it
    as it was. `rmsOut` gets one level per recording, in order; a range past the end of the
    stream measures the frames that exist. False, with `error` set, when the file does not decode
    cleanly or cannot be rewritten. */
bool addSeekPoints (const juce::File& flac, const std::vector<juce::Range<juce::int64>>& recordings,
                    std::vector<float>& rmsOut, juce::String& error);
