#pragma once

#include "StreamedMonolith.h"

/** Where a set's recordings are kept while it plays: decided for each set, or forced either way. */
enum class SampleStorage
{
    automatic, // in memory while the set is small and fits; from disk otherwise
    memory,
    disk
};

/** "automatic", "memory", "disk": how the setting is written. Unknown text reads as automatic. */
juce::String toText (SampleStorage storage);
SampleStorage sampleStorageFromText (const juce::String& text);

struct StreamingOptions
{
    SampleStorage storage = SampleStorage::automatic;
    /** Automatic storage streams a monolith whose frames take more than this in memory: past it
        the load's time and memory grow with the library instead of with what is played. */
    juce::int64 streamAboveBytes = (juce::int64) 512 << 20;
    StreamedMonolith::Options stream;
};

/** True when the monolith should play from disk: FLAC with a stated length and at most two
    channels (what streaming serves), and either forced or, automatically, larger than the
    threshold or than the memory that can be had (`availableBytes`). */
bool shouldStream (const juce::File& monolith, const StreamingOptions& options, juce::int64 availableBytes);
