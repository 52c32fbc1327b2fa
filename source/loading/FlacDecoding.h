#pragma once

#include "SampleMemory.h"

#include <functional>
#include <vector>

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

/** Reads the stream header from the file's first 42 bytes: the stream marker and a valid
    STREAMINFO block right after it (block sizes of 16 frames or more, a sample rate, 4 to 32 bits);
    false when they are not there. Nothing further is read: a search for a marker further on would
    read a large file of garbage to its end. A regular file only: anything else would be waited on. */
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

/** Frames of a stream, in order, that did not decode (lost, damaged, or handed over by libFLAC as
    silence in their place): they read as silence where the decode put them. */
using MissingFrames = std::vector<juce::Range<int>>;

/** Fills `out` with every frame that decodes (16-bit and narrower streams as 16-bit values,
    wider ones as floats in -1..1) and sets `numFrames`. Each frame goes to the place its header
    gives, so frames after damage stay where they belong; the frames lost in between stay silent
    and go to `missing` when given. A truncated file ends with the frames before its end. It holds
    at most `maxFrames` frames: a stream that holds more stops, and `overLimit` says so. False when
    nothing decodes, `keepGoing` stopped it or it was over the limit. */
bool decode (const juce::File& file, SampleMemory& out, int& numFrames, const Progress& keepGoing,
             juce::int64 maxFrames, bool& overLimit, MissingFrames* missing = nullptr);

/** Receives the decoded frames stretch by stretch, as floats as decode gives them (one pointer per
    channel); returning false stops the decode. */
using Stretch = std::function<bool (const float* const* channels, int numChannels, int numFrames)>;

/** Decodes as decode does, handing each stretch over instead of keeping it (frames that did not
    decode as silence, so a stretch starts where the previous one ended): memory stays that of one
    stretch however long the file is. Sets `numFrames` to the frames handed over. */
bool decodeInStretches (const juce::File& file, const Stretch& stretch, int& numFrames, const Progress& keepGoing,
                        MissingFrames* missing = nullptr);
} // namespace FlacDecoding
