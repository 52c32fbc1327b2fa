#pragma once

#include "FiniteNumber.h"
#include "Identifiers.h"

#include <algorithm>
#include <functional>
#include <vector>

/** Where a number of a mapping feeds the audio. A number that is not usable reads as the
    property's default (the rule of FiniteNumber.h); a usable one beyond the range reads as the
    nearer end, or, where no end means what the mapping meant, as the default too. A value inside
    reads unchanged. */
struct NumberRange
{
    double lowest, highest;
    bool clampsBeyond = true;

    bool holds (double value) const noexcept { return isUsableNumber (value) && value >= lowest && value <= highest; }

    template <typename T>
    T apply (T value, T fallback) const noexcept
    {
        if (! isUsableNumber (value))
            return fallback;
        if (holds ((double) value))
            return value;
        if (! clampsBeyond)
            return fallback;
        return (double) value < lowest ? (T) lowest : (T) highest;
    }

    template <typename T>
    std::function<T (T)> constrainer (T fallback) const
    {
        return [range = *this, fallback] (T v) { return range.apply (v, fallback); };
    }
};

namespace MappingNumbers
{
// A point's gain and its layer's each stay within +60 dB: their product with the normalising gain
// and a full-scale sample stays far from overflowing a float, voices summed.
inline constexpr NumberRange gain { 0.0, 1000.0 };
// Envelope stages, holds, note lengths and loop positions; imports write up to about 10 minutes.
inline constexpr NumberRange seconds { 0.0, 3600.0 };
inline constexpr NumberRange level { 0.0, 1.0 }; // a sustain level
inline constexpr NumberRange cents { -24000.0, 24000.0 };
inline constexpr NumberRange semitones { -128.0, 128.0 };
inline constexpr NumberRange midiNote { 0.0, 127.0 };
inline constexpr NumberRange sampleRate { 0.0, 768000.0 }; // 0: not known
inline constexpr NumberRange frames { 0.0, 2147483647.0 };
inline constexpr NumberRange lengthSeconds { 0.0, 1.0e7 }; // beyond any file: the whole file
// A recording's level outside 0..1 is no level: the measured one serves instead.
// How much quieter a release sound plays per second its key was held.
inline constexpr NumberRange decibelsPerSecond { 0.0, 1000.0 };
inline constexpr NumberRange rmsLevel { 0.0, 1.0, false };
// A point's low-pass: its type (0 none, 1 two-pole, 2 one-pole; an unknown one is no filter), its
// cutoff (0: no filter; the voice keeps it below its output's Nyquist frequency) and resonance,
// the cents its cutoff moves per key and at full velocity, and its envelope's depth in cents.
inline constexpr NumberRange filterTypes { 0.0, 2.0, false };
inline constexpr NumberRange hertz { 0.0, 100000.0 };
inline constexpr NumberRange resonanceDb { 0.0, 40.0 };
inline constexpr NumberRange centsPerKey { -1200.0, 1200.0 };
inline constexpr NumberRange filterCents { -12000.0, 12000.0 };

/** The quietest recording level a player normalises from; quieter ones are near silence, and
    normalising them as measured would make a spike in them overflow. */
inline constexpr float quietestLevel = 1.0e-6f;

/** A number of a mapping's node: its property, its range and what an unusable value reads as.
    A cached value binds to it as the instrument reads it (see ConstrainedCachedValue). */
struct Property
{
    const juce::Identifier* id;
    NumberRange range;
    double fallback;
    bool whole = false; // read as an int

    const juce::Identifier& property() const noexcept { return *id; }

    template <typename T>
    T fallbackAs() const noexcept
    {
        return (T) fallback;
    }

    template <typename T>
    std::function<T (T)> constrainer() const
    {
        return range.constrainer ((T) fallback);
    }
};

// A sound node's numbers.
inline constexpr Property detuneCents { &Ids::detuneCents, cents, 0.0, true };
inline constexpr Property maxNoteOnLength { &Ids::maxNoteOnLength, seconds, 0.0 };
inline constexpr Property heldDecay { &Ids::heldDecayDbPerSecond, decibelsPerSecond, 0.0 };
inline constexpr Property attack { &Ids::attack, seconds, 0.0 };
inline constexpr Property decay { &Ids::decay, seconds, 0.0 };
inline constexpr Property sustain { &Ids::sustain, level, 0.0 };
inline constexpr Property release { &Ids::release, seconds, 0.0 };
inline constexpr Property pointGain { &Ids::gain, gain, 0.0 };
inline constexpr Property hold { &Ids::hold, seconds, 0.0 };
inline constexpr Property filterType { &Ids::filterType, filterTypes, 0.0, true };
inline constexpr Property filterCutoff { &Ids::filterCutoff, hertz, 0.0 };
inline constexpr Property filterResonance { &Ids::filterResonance, resonanceDb, 0.0 };
inline constexpr Property filterKeyTrack { &Ids::filterKeyTrack, centsPerKey, 0.0 };
inline constexpr Property filterKeyCenter { &Ids::filterKeyCenter, midiNote, 60.0, true };
inline constexpr Property filterVelocityTrack { &Ids::filterVelocityTrack, filterCents, 0.0 };
inline constexpr Property filterEnvelopeDepth { &Ids::filterEnvelopeDepth, filterCents, 0.0 };
inline constexpr Property filterEnvelopeDelay { &Ids::filterEnvelopeDelay, seconds, 0.0 };
inline constexpr Property filterEnvelopeAttack { &Ids::filterEnvelopeAttack, seconds, 0.0 };
inline constexpr Property filterEnvelopeHold { &Ids::filterEnvelopeHold, seconds, 0.0 };
inline constexpr Property filterEnvelopeDecay { &Ids::filterEnvelopeDecay, seconds, 0.0 };
inline constexpr Property filterEnvelopeSustain { &Ids::filterEnvelopeSustain, level, 1.0 };
inline constexpr Property filterEnvelopeRelease { &Ids::filterEnvelopeRelease, seconds, 0.0 };
// A sampler's.
inline constexpr Property sourceSampleRate { &Ids::sourceSampleRate, sampleRate, 0.0, true };
inline constexpr Property rootMidiNote { &Ids::rootMidiNote, midiNote, 0.0, true };
inline constexpr Property maxSampleLengthSeconds { &Ids::maxSampleLengthSeconds, lengthSeconds, 0.0 };
inline constexpr Property monolithStartSample { &Ids::monolithStartSample, frames, 0.0, true };
inline constexpr Property monolithEndSample { &Ids::monolithEndSample, frames, 0.0, true };
inline constexpr Property startSample { &Ids::startSample, frames, 0.0, true };
inline constexpr Property endSample { &Ids::endSample, frames, 0.0, true };
inline constexpr Property loopCrossfadeSeconds { &Ids::loopCrossfadeSeconds, seconds, 0.0 };
inline constexpr Property loopStart { &Ids::loopStart, seconds, 0.0 };
inline constexpr Property loopEnd { &Ids::loopEnd, seconds, 0.0 };
inline constexpr Property storedRmsLevel { &Ids::rmsLevel, rmsLevel, 0.0 };
// An oscillator's.
inline constexpr Property transpose { &Ids::transpose, semitones, 0.0, true };
// A layer's (a multi point's node is a layer's too).
inline constexpr Property layerGain { &Ids::gain, gain, 1.0 };
// The mapping's: keys above this one have no damper and ring on after release. A set that does
// not say has a concert grand's dampers, which end at E6.
inline constexpr Property highestDamperKey { &Ids::highestDamperKey, midiNote, 88.0, true };

/** A whole number of a node as the set check describes its reading: no number reads as absent
    (the fallback), text as its int conversion and a number limited before it becomes one, both
    then within the range. */
inline int wholeReading (const Property& p, const juce::var* value)
{
    if (value == nullptr || ! isUsableNumber ((double) *value))
        return p.fallbackAs<int>();
    const int whole = value->isString() ? (int) *value : (int) p.range.apply ((double) *value, p.fallback);
    return p.range.apply (whole, p.fallbackAs<int>());
}

/** The numbers of a sound node of this type (its "type" text) and of a layer node. */
const std::vector<Property>& ofSound (const juce::String& type);
const std::vector<Property>& ofLayer();
const std::vector<Property>& ofMapping();
} // namespace MappingNumbers
