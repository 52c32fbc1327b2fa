#pragma once

#include "AtomicCachedValue.h"
#include "Enumerations.h"
#include "Identifiers.h"

/** The synthesizer's two root nodes, "preset" (the loaded mapping) and "settings" (the
    performance settings), with typed copies of every setting the engine reads. */
class InstrumentSettings
{
public:
    InstrumentSettings();
    ~InstrumentSettings();

    /** Replaces all settings with the source's properties (an invalid source removes them all),
        then copies "globalADSR" from the source, void when it has none. */
    void loadFrom (const juce::ValueTree& source);

    /** The global envelope of the "settings" node: attack, decay and release in seconds, and
        the sustain level from decibels (-100 dB or below is silence, absent reads 0 dB). Reads
        the cached copies, so the audio thread may call it. */
    juce::ADSR::Parameters getGlobalADSR() const noexcept;

    juce::ValueTree preset { Ids::preset };
    juce::ValueTree settings { Ids::settings };

    juce::CachedValue<juce::String> name;
    juce::CachedValue<juce::String> monolithPath;

    AtomicCachedValue<NoteSearchMode> noteSearchMode;
    AtomicCachedValue<int> toneShift;
    AtomicCachedValue<bool> useGlobalADSR;
    AtomicCachedValue<float> forwardCompressVoices;
    AtomicCachedValue<float> reverseCompressVoices;
    AtomicCachedValue<float> velocitySensitivity;
    AtomicCachedValue<float> outputVolume;
    AtomicCachedValue<int> detuneCents;
    AtomicCachedValue<int> midiChannel;
    AtomicCachedValue<int> pitchBendRange;
    AtomicCachedValue<float> sampleOffset;
    AtomicCachedValue<ReverseType> reverseSamplers;
    AtomicCachedValue<float> reverseSampleLength;
    AtomicCachedValue<float> reverseSampleLengthBpm;
    AtomicCachedValue<float> attack, decay, sustain, release; // the global envelope; sustain in dB
    AtomicCachedValue<int> pedalMode;            // how the sustain pedal reads (PedalMode)
    AtomicCachedValue<float> softPedalDepth;     // dB quieter, and as much darker, under the soft pedal
    AtomicCachedValue<float> resonanceLevel;     // 0..1; 0 leaves the strings out
    AtomicCachedValue<float> velocityCurve;      // exponent on the played velocity; 1 is linear
    AtomicCachedValue<int> polyphony;            // note voices that may sound at once

    /** Una corda as a pianist expects it: clearly softer and mellower, not muted. */
    static constexpr float defaultSoftPedalDepth = 4.0f;

    /** The instrument's note voices, as it always had them. */
    static constexpr int defaultPolyphony = 64;

    /** Linear gain of a level in decibels; -100 dB or below is silence. */
    static float decibelsToGain (float dB) noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE (InstrumentSettings)
};
