#pragma once

#include "SampleMemory.h"

#include <functional>

/** Decoding a whole FLAC file into memory without trusting its header: the memory grows with
    the frames the file really holds, and the length the header claims only sizes the first
    allocation, never beyond what the file's size could hold. */
namespace FlacDecoding
{
bool isFlacFile (const juce::File& file);

/** What a FLAC file's header says of its stream (claims only: the frames may be fewer, or 0
    for "not said"). */
struct StreamInfo
{
    juce::int64 frames = 0;
    int channels = 0;
    int bitsPerSample = 0;
};

/** Reads the stream header (libFLAC's reader); false when there is none. A regular file only:
    anything else would be waited on. */
bool readStreamInfo (const juce::File& file, StreamInfo& info);

/** Stores `count` decoded values of `bits` bits (1..32) at frame `at` of a channel of `out`, at
    its width: the one conversion every decode of a monolith uses, so a value reads the same
    whichever way it was decoded. */
void storeValues (const int* values, int bits, SampleMemory& out, int channel, juce::int64 at, int count) noexcept;
/** What a decoded value of a stream `bitsPerSample` wide is multiplied by to give the float it
    reads as. Up to 16 bits this is exactly the value held as a 16-bit integer read as
    value / 32768 (both are the value times a power of two), so one rule serves both widths. */
float valueScale (unsigned bitsPerSample) noexcept;

/** Called now and then with the decoded fraction of the claimed length (0..1); returning false
    stops the decode. */
using Progress = std::function<bool (double)>;

/** Fills `out` with every frame that decodes (16-bit and narrower streams as 16-bit values,
    wider ones as floats in -1..1) and sets `numFrames`; a damaged or truncated file ends with the
    frames before the damage. It holds at most `maxFrames` frames: a stream that holds more stops,
    and `overLimit` says so. False when nothing decodes, `keepGoing` stopped it or it was over the
    limit. */
bool decode (const juce::File& file, SampleMemory& out, int& numFrames, const Progress& keepGoing,
             juce::int64 maxFrames, bool& overLimit);

/** Receives the decoded frames stretch by stretch, as floats as decode gives them (one pointer per
    channel); returning false stops the decode. */
using Stretch = std::function<bool (const float* const* channels, int numChannels, int numFrames)>;

/** Decodes as decode does, handing each stretch over instead of keeping it: memory stays that of
    one stretch however long the file is. Sets `numFrames` to the frames handed over. */
bool decodeInStretches (const juce::File& file, const Stretch& stretch, int& numFrames, const Progress& keepGoing);
} // namespace FlacDecoding
