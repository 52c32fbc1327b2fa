#pragma once

#include <functional>
#include <juce_core/juce_core.h>
#include <vector>

namespace gig
{
class DimensionRegion;
}

/** Writes small DLS and GigaSampler files with libgig for the import tests and the fuzzers' seeds:
    16-bit mono waves, one instrument. */
namespace dlstest
{
using Wave = std::vector<int16_t>;

/** Half a second of 16-bit mono 44.1 kHz sine at `amplitude` (of full scale) that a test can
    tell apart from the others by its first frames: its own pitch and phase for each index. */
Wave distinctWave (int index, double amplitude);

/** "Spinet": keys 36-59 play wave 0; keys 60-84 play wave 1 up to velocity 90, wave 2 above. */
bool writeDls (const juce::File& path, const std::vector<Wave>& waves);

/** "Grand" in "Test Gig": keys 40-59 split by velocity at 64 (waves 0, 1); keys 60-72 with a
    release trigger (waves 2 for the note, 3 for the release); keys 73-80 a stereo pair split by
    sample channel (waves 4 left, 5 right). */
bool writeGig (const juce::File& path, const std::vector<Wave>& waves);

/** One wave over every key and velocity, its root key 60. */
bool writeOneToneDls (const juce::File& path, const Wave& wave);

/** A wave as the file stores it: its format tag (1 PCM, 3 IEEE float, others the import refuses),
    channels, bits per sample and interleaved little-endian frames. */
struct StoredWave
{
    uint16_t formatTag = 1, channels = 1, bits = 16;
    juce::MemoryBlock frames;
};

/** writeOneToneDls with its wave stored as given. */
bool writeOneToneDls (const juce::File& path, const StoredWave& wave);

/** writeOneToneGig with its wave compressed as GigaSampler stores it, in frames of 2048 samples
    each kept whole (compression mode 0), the last one shorter. */
bool writeCompressedOneToneGig (const juce::File& path, const Wave& wave);

/** The same as a GigaSampler file; `shape` may set the region's envelope before it is written. */
bool writeOneToneGig (const juce::File& path, const Wave& wave,
                      const std::function<void (gig::DimensionRegion&)>& shape = {});

/** Overwrites `width` bytes (1, 2 or 4, little-endian) at `offset` into the body of the file's
    `nth` chunk `id` (a LIST counts by its type: its body starts after the type); false when
    there is no such chunk or it is too short. */
bool patch (juce::MemoryBlock& riff, const char* id, size_t offset, int width, uint32_t value, int nth = 0);

/** Gives the file's first chunk `id` (not a LIST) the name `to`, so a reader no longer finds it. */
bool rename (juce::MemoryBlock& riff, const char* id, const char* to);

/** Marks the first wave of a written GigaSampler file compressed and cuts its data to a 2-byte
    frame of compression mode `mode` (1 to 5 need a longer frame header than is left). */
void cutCompressedWave (const juce::File& gig, uint8_t mode);

/** Gives the first instrument of a written GigaSampler file a script slot table claiming 2^31 - 1
    slots of `slotBytes` each, over one 8-byte slot. */
void addScriptSlots (const juce::File& gig, uint32_t slotBytes);
} // namespace dlstest
