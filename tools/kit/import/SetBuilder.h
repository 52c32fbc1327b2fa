#pragma once

#include "PointPlacement.h"
#include "SourceInstrument.h"
#include "kit/SampleSetWriter.h"

/** Builds a sample set (mapping tree and monolith) from a source instrument. */
namespace kit::import
{
struct BuiltSet
{
    juce::ValueTree mapping;
    int numPoints = 0;    // on the layers
    int numAllPoints = 0; // with those inside multi points, as the instrument counts them
};

/** Fails, naming the recording, when a recording's sample rate is no rate audio is recorded at. */
bool sampleRatesAreSound (const SourceInstrument& source, juce::String& error);

/** Fails, naming two of them, when recordings of more than one channel differ in their count: a
    set's points share the monolith's channels, which mono recordings feed all of. */
bool channelCountsAgree (const SourceInstrument& source, juce::String& error);

/** The monolith a source's set needs: as many channels as its widest recording has, the first
    recording's rate, and 16 bits when every recording holds 16 bits or fewer exactly (24
    otherwise). */
struct MonolithLayout
{
    int channels = 1;
    double sampleRate = 44100.0;
    int bitsPerSample = 24;
};

MonolithLayout monolithLayoutFor (const SourceInstrument& source);

/** Level the point gains aim at: the loudest recording, at the source's own gain, peaks this far
    below full scale, so that a loud chord of a few notes lands near 0 dB. */
constexpr float loudestNotePeakDb = -10.0f;

/** The set for the instrument: "notes" (Note On) and, when the source has them, "release"
    (Note Off), "release, pedal up" (Note Off (No Sustain)), "pedal down" (Sustain On) and
    "pedal up" (Sustain Off); the mapping says the source's highest damper key when it knows it. Fails when no region
   has playable audio. Each recording's slices go into the monolith (laid out as monolithLayoutFor says) as the regions
   come to them, with everything the mapping needs of their audio measured on the way; a recording is read when a region
   needs its audio and let go when the next region plays another, so the set is written holding one recording at a time.
   Fails, before the mapping grows far, when its text would be larger than the instrument reads. */
bool buildSet (SourceInstrument& source, MonolithWriter& monolith, BuiltSet& result, juce::String& error,
               const ProgressCallback& progress = {});

/** The layer a region's sound goes to, by what makes it sound. */
enum class LayerKind
{
    notes,          // its key going down
    release,        // its key let go ("Note Off")
    releasePedalUp, // its key let go while the sustain pedal is up ("Note Off (No Sustain)")
    pedalDown,      // the sustain pedal going down ("Sustain On")
    pedalUp         // the sustain pedal coming up ("Sustain Off")
};

LayerKind layerOf (const Region& region);

/** Per trigger, the sounds (sets of region indices) each key and velocity plays in the source. */
struct SourceMap
{
    std::vector<std::vector<int>> sounds; // each sorted
    SoundGrid grid;
};

/** Level changes by region and key (decibels) that the source applies on top of the recordings,
    such as its filter's; empty rows for regions without. */
using KeyLevels = std::vector<std::vector<float>>;

/** Keys where a region's level changes play apart: a quarter decibel makes them different sounds. */
SourceMap mapRegions (const SourceInstrument& source, LayerKind kind, const KeyLevels& keyLevels = {});
} // namespace kit::import
