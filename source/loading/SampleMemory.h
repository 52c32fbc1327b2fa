#pragma once

#include "model/JuceHeaders.h"

#include <vector>

/** Planar float frames for a decoded monolith, one mapping from the kernel per channel. A mapping
    grows without copying (it is remapped), arrives zeroed, and asks for huge pages, so filling a
    few hundred megabytes costs a few hundred page faults instead of a hundred thousand.

    Threads: the loader thread reserves, fills and trims it while it decodes, before any point
    views it; after that it is read-only, read by players on the audio thread. Its owner (a
    DecodedMonolith) frees it, on whichever thread lets go of the owner last, never the audio
    thread (see DecodedMonolith). */
class SampleMemory
{
public:
    SampleMemory() = default;
    ~SampleMemory();

    /** Makes room for at least `frames` frames of `channels` channels, keeping what is there.
        The channel count is fixed by the first call. False when the memory cannot be had. */
    bool reserve (int channels, juce::int64 frames);

    /** Gives back the memory past `frames` frames. */
    void trim (juce::int64 frames);

    int getNumChannels() const noexcept { return (int) channels.size(); }
    juce::int64 getCapacity() const noexcept { return capacity; }
    float* getChannel (int channel) const noexcept { return channels[(size_t) channel]; }
    float* const* getChannels() const noexcept { return channels.data(); }

private:
    std::vector<float*> channels;
    juce::int64 capacity = 0;

    JUCE_DECLARE_NON_COPYABLE (SampleMemory)
};
