#pragma once

#include "SampleMemory.h"

#include <functional>

/** Decoding a whole FLAC file into memory without trusting its header: the memory grows with
    the frames the file really holds, and the length the header claims only sizes the first
    allocation, never beyond what the file's size could hold. */
namespace FlacDecoding
{
bool isFlacFile (const juce::File& file);

/** Called now and then with the decoded fraction of the claimed length (0..1); returning false
    stops the decode. */
using Progress = std::function<bool (double)>;

/** Fills `out` with every frame that decodes (as floats in -1..1) and sets `numFrames`; a damaged
    or truncated file ends with the frames before the damage. False when nothing decodes or
    `keepGoing` stopped it. */
bool decode (const juce::File& file, SampleMemory& out, int& numFrames, const Progress& keepGoing);

/** Receives the decoded frames stretch by stretch, as floats as decode gives them (one pointer per
    channel); returning false stops the decode. */
using Stretch = std::function<bool (const float* const* channels, int numChannels, int numFrames)>;

/** Decodes as decode does, handing each stretch over instead of keeping it: memory stays that of
    one stretch however long the file is. Sets `numFrames` to the frames handed over. */
bool decodeInStretches (const juce::File& file, const Stretch& stretch, int& numFrames, const Progress& keepGoing);
} // namespace FlacDecoding
