/*
 * Turns the storage setting into text and back, and decides whether a monolith plays from disk by
 * reading its FLAC stream info alone, before any audio is decoded.
 */
#include "SampleStorage.h"

#include "loading/MonolithHeader.h"

juce::String toText (SampleStorage storage)
{
    switch (storage)
    {
        case SampleStorage::memory: return "memory";
        case SampleStorage::disk: return "disk";
        case SampleStorage::automatic:
        default: return "automatic";
    }
}

SampleStorage sampleStorageFromText (const juce::String& text)
{
    if (text == "memory")
        return SampleStorage::memory;
    if (text == "disk")
        return SampleStorage::disk;
    return SampleStorage::automatic;
}

bool shouldStream (const juce::File& monolith, const StreamingOptions& options, juce::int64 availableBytes)
{
    if (options.storage == SampleStorage::memory)
        return false;

    FlacDecoding::StreamInfo info;
    if (! FlacDecoding::readStreamInfo (monolith, info) || info.frames <= 0 || info.channels < 1
        || info.channels > MonolithHeader::maxChannels)
        return false;

    // Forced disk is asked only after the format checks, so a file that cannot stream is still
    // decoded whole.
    if (options.storage == SampleStorage::disk)
        return true;

    // 60,000,000 stereo frames of 16 bits take 240,000,000 bytes: under the default threshold, yet
    // streamed when less is available.
    const auto bytes = info.frames * info.channels * (info.bitsPerSample <= 16 ? 2 : 4);
    return bytes > options.streamAboveBytes || bytes > availableBytes;
}
