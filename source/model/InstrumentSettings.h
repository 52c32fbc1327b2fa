#pragma once

#include "AtomicCachedValue.h"
#include "Enumerations.h"
#include "Identifiers.h"
#include "ParameterTable.h"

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
        the sustain level from decibels (within the parameter's -60..0 dB, absent reads 0 dB).
        Reads the cached copies, so the audio thread may call it. */
    juce::ADSR::Parameters getGlobalADSR() const noexcept;

    juce::ValueTree preset { Ids::preset };
    juce::ValueTree settings { Ids::settings };

    juce::CachedValue<juce::String> name;
    juce::CachedValue<juce::String> monolithPath;

    // Settings that are no parameter: written by the processor, or only restored. A search code
    // other than 0 and 1 reads as nearest, which it has always meant; the compression copies keep
    // their amounts' range.
    AtomicCachedValue<NoteSearchMode> noteSearchMode { settings, Ids::notesearchmode, nullptr,
                                                       NoteSearchMode::preferAbove, knownSearchMode };
    AtomicCachedValue<bool> useGlobalADSR { settings, Ids::useGlobalADSR, nullptr, false };
    AtomicCachedValue<float> forwardCompressVoices { settings, Ids::forwardcompressvoices, nullptr, 0.0f,
                                                     parameterInfo (Ids::forwardcompressamount).constrainer<float>() };
    AtomicCachedValue<float> reverseCompressVoices { settings, Ids::reversecompressvoices, nullptr, 0.0f,
                                                     parameterInfo (Ids::reversecompressamount).constrainer<float>() };

    // The parameters' settings, each bound to its property with the parameter's default.
    AtomicCachedValue<int> toneShift { settings, parameterInfo (Ids::toneshift) };
    AtomicCachedValue<float> velocitySensitivity { settings, parameterInfo (Ids::velsens) };
    AtomicCachedValue<float> outputVolume { settings, parameterInfo (Ids::outputvol) };
    AtomicCachedValue<int> detuneCents { settings, parameterInfo (Ids::detunecents) };
    AtomicCachedValue<int> midiChannel { settings, parameterInfo (Ids::midichannel) };
    AtomicCachedValue<int> pitchBendRange { settings, parameterInfo (Ids::pitchbendrange) };
    AtomicCachedValue<float> sampleOffset { settings, parameterInfo (Ids::sampleoffset) };
    AtomicCachedValue<ReverseType> reverseSamplers { settings, parameterInfo (Ids::reversesamplers) };
    AtomicCachedValue<float> reverseSampleLength { settings, parameterInfo (Ids::reversesamplelength) };
    AtomicCachedValue<float> reverseSampleLengthBpm { settings, parameterInfo (Ids::reversesamplelengthbpm) };
    // The global envelope; sustain in dB.
    AtomicCachedValue<float> attack { settings, parameterInfo (Ids::attack) };
    AtomicCachedValue<float> decay { settings, parameterInfo (Ids::decay) };
    AtomicCachedValue<float> sustain { settings, parameterInfo (Ids::sustain) };
    AtomicCachedValue<float> release { settings, parameterInfo (Ids::release) };
    // How the sustain pedal reads (PedalMode); dB quieter, and as much darker, under the soft
    // pedal; 0..1 of the strings, 0 leaving them out; the exponent on the played velocity, 1
    // linear; the note voices that may sound at once.
    AtomicCachedValue<int> pedalMode { settings, parameterInfo (Ids::pedalmode) };
    AtomicCachedValue<float> softPedalDepth { settings, parameterInfo (Ids::softpedal) };
    AtomicCachedValue<float> resonanceLevel { settings, parameterInfo (Ids::resonance) };
    AtomicCachedValue<float> velocityCurve { settings, parameterInfo (Ids::velocitycurve) };
    AtomicCachedValue<int> polyphony { settings, parameterInfo (Ids::polyphony) };

    /** Una corda as a pianist expects it: clearly softer and mellower, not muted. */
    static constexpr float defaultSoftPedalDepth = 4.0f;

    /** The instrument's note voices, as it always had them. */
    static constexpr int defaultPolyphony = 64;

    /** Linear gain of a level in decibels; -100 dB or below is silence. */
    static float decibelsToGain (float dB) noexcept;

    /** A note-search code as the layers read it: other codes than 0 and 1 mean nearest. */
    static NoteSearchMode knownSearchMode (NoteSearchMode mode) noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE (InstrumentSettings)
};
