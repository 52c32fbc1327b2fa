#pragma once

#include "model/JuceHeaders.h"

/** What a monolith's header says, read before anything scans it. The one rule every door (the
    loader, streaming, quellin-render, quellin-kit check) holds a monolith to first, from its first
    bytes alone, so a file that is not a monolith is refused at once whatever its size. */
struct MonolithHeader
{
    bool flac = false;
    /** Claimed: the frames may be fewer, or 0 for "not said" (FLAC). */
    juce::int64 frames = 0;
    int channels = 0;
    int bitsPerSample = 0;

    /** The most frames a set may hold: a frame index is an int. */
    static constexpr juce::int64 maxFrames = std::numeric_limits<int>::max();
    /** The most channels a recording may have: four microphone pairs, as many as FLAC holds. */
    static constexpr int maxChannels = 8;

    /** Reads the header of a regular file: the FLAC stream marker with a valid STREAMINFO block
        right after it, or a WAV, AIFF or Ogg Vorbis header that the file guards accept (format
        known from the first bytes, every chunk inside the file, a length the file can hold).
        Empty when the monolith may be read, else why not, naming the file; a header past the
        frame or channel limit is refused too. */
    static juce::String read (const juce::File& file, MonolithHeader& header);
};
