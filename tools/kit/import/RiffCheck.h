#pragma once

#include <juce_core/juce_core.h>

namespace kit::import
{
/** Walks the chunk tree of a RIFF file (SoundFont 2, DLS, GigaSampler) and fails when a chunk runs
    past its parent or the file (libgig trusts those sizes and can loop for ever on a damaged file),
    or when a SoundFont lacks a chunk libgig reads without looking (it would crash). */
bool riffStructureIsSound (const juce::File& file, juce::String& error);

/** Where the chunk after one of `size` bytes of data starting at `dataStart` begins, in a parent
    that ends at `end`. An odd-sized chunk is followed by a zero pad byte, but some writers leave
    it out (SoundFont 3 Ogg sample data, the last chunk of a file); as other readers do, a byte
    that is not zero, or no byte at all, is taken for what follows. */
juce::int64 nextChunkPosition (juce::InputStream& in, juce::int64 dataStart, juce::int64 size, juce::int64 end);
} // namespace kit::import
