#pragma once

#include "kit/SampleSetWriter.h"
#include "support/InstrumentBuilder.h"

/** Sample sets written by our own writer into a temporary folder, removed afterwards. */
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    const juce::File& get() const noexcept { return folder; }
    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};

namespace fixtures
{
/** A sine of the given amplitude; `channels` identical channels unless `rightScale` differs from 1. */
juce::AudioBuffer<float> sineWave (double hz, double seconds, double rate, float amplitude = 0.5f, int channels = 1,
                                   float rightScale = 1.0f);

/** A square wave of +-amplitude whose level drops to `tailAmplitude` half way. */
juce::AudioBuffer<float> steppedSquare (double periodFrames, int frames, float amplitude, float tailAmplitude);

/** Writes a one-layer set whose sampler points each play one of the recordings (root notes given)
    and returns the entry read back from disk. The monolith holds 24-bit frames (loaded as floats)
    unless asked for 16 (loaded as 16-bit integers). */
MappingEntry writeSingleLayerSet (const juce::File& folder, const juce::String& baseName,
                                  const std::vector<juce::AudioBuffer<float>>& recordings,
                                  const std::vector<int>& roots, double rate,
                                  const kit::Properties& pointProperties = {}, int channels = 1,
                                  int bitsPerSample = 24);

/** Writes a set of any layers whose sampler nodes point into the monolith, and returns the entry
    read back from disk. */
MappingEntry writeSet (const juce::File& folder, const juce::String& baseName, const juce::ValueTree& mappingRoot,
                       const kit::MonolithBuilder& monolith, int bitsPerSample = 24);

/** Loads the entry and waits for the loader's pass. */
void loadAndWait (PointSynthesizer& synth, const MappingEntry& entry);

/** Writes a MIDI file of one note at velocity 100 held this many ticks (480 a quarter note). */
bool writeNoteMidi (const juce::File& file, int note, double ticks);

/** What can happen to a monolith after its set was written. */
enum class Damage
{
    cutInHalf,    // truncated to half its bytes
    tailZeroed,   // its second half overwritten with zeros, its size kept
    middleZeroed, // bytes 40% to 55% of the way in overwritten with zeros
};
bool damage (const juce::File& monolith, Damage how);

/** A file of `zeroBytes` zeros, then made `apparentBytes` long by ftruncate: a sparse hole that
    reads as zeros and costs no disk. */
bool writeSparseZeros (const juce::File& file, juce::int64 zeroBytes, juce::int64 apparentBytes);

/** Bytes this process has read from files so far (every thread; /proc/self/io "rchar"). */
juce::int64 bytesReadByProcess();
} // namespace fixtures
