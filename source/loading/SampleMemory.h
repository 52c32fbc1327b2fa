#pragma once

#include "model/SampleFrames.h"

#include <vector>

/** Planar frames (floats or 16-bit integers) for a monolith, one mapping from the kernel per
    channel. A mapping grows without copying (it is remapped) and arrives zeroed. Decoded whole,
    it asks for huge pages, so filling a few hundred megabytes costs a few hundred page faults
    instead of a hundred thousand; streamed, it is sparse: only pages written become memory, and
    pages can be given back.

    Threads: the loader thread reserves and fills it before any point views it. A decoded
    monolith's memory is read-only after that, read by players on the audio thread; a streamed
    one's disk thread goes on writing frames no player reads yet and giving back frames no player
    reads any more (see SliceStream). Its owner frees it, on whichever thread lets go of the owner
    last, never the audio thread (see DecodedMonolith, StreamedMonolith). */
class SampleMemory
{
public:
    SampleMemory() = default;
    ~SampleMemory();

    /** How the frames will be touched: all of them (a whole decode, which huge pages serve
        best), or here and there (a streamed monolith, of which only what is read ever becomes
        memory, page by page). */
    enum class Paging
    {
        dense,
        sparse
    };

    /** Makes room for at least `frames` frames of `channels` channels of `width`, keeping what
        is there. Channel count, width and paging are fixed by the first call. False when the
        memory cannot be had. */
    bool reserve (int channels, juce::int64 frames, SampleWidth width = SampleWidth::float32,
                  Paging paging = Paging::dense);

    /** Gives the pages wholly inside frames [first, first + count) back to the system; they read
        as zeros until written again. Pages shared with frames outside stay. */
    void forget (juce::int64 first, juce::int64 count);

    /** Gives back the memory past `frames` frames. */
    void trim (juce::int64 frames);

    int getNumChannels() const noexcept { return (int) channels.size(); }
    juce::int64 getCapacity() const noexcept { return capacity; }
    SampleWidth getWidth() const noexcept { return width; }
    void* getChannel (int channel) const noexcept { return channels[(size_t) channel]; }
    float* getFloatChannel (int channel) const noexcept { return static_cast<float*> (getChannel (channel)); }
    std::int16_t* getInt16Channel (int channel) const noexcept
    {
        return static_cast<std::int16_t*> (getChannel (channel));
    }

    /** The first `frames` frames of every channel. */
    SampleFrames view (int frames) const;

private:
    size_t bytesFor (juce::int64 frames) const noexcept;

    std::vector<void*> channels;
    juce::int64 capacity = 0;
    SampleWidth width = SampleWidth::float32;
    Paging paging = Paging::dense;

    JUCE_DECLARE_NON_COPYABLE (SampleMemory)
};
