#pragma once

#include "model/JuceHeaders.h"

#include <vector>

/** Seek points of a FLAC monolith: where the frame holding a recording's first sample starts, so
    that a reader can start decoding there instead of at the top of the file. The tools write
    them (kit/FlacSeekPoints). */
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
