#pragma once

#include "ConstrainedCachedValue.h"

/** A point's low-pass as the voice runs it, in plain numbers: what VoiceFilter starts a note with. */
struct FilterShape
{
    enum class Type
    {
        none = 0,
        twoPole = 1, // resonant, 12 dB an octave; the resonance is its gain at the cutoff
        onePole = 2  // 6 dB an octave, 3 dB down at the cutoff; no resonance
    };
    Type type = Type::none;
    float cutoffHz = 0.0f;
    float resonanceDb = 0.0f;
    float keyTrackCents = 0.0f; // the cutoff moves this many cents a key from keyCenter
    int keyCenter = 60;
    float velocityTrackCents = 0.0f; // ... and this many at full velocity, in proportion below
    // The envelope moves the cutoff by depthCents at its peak: delay, linear attack, hold, then a
    // decay and release falling exponentially, 78 dB over their times, as an SFZ player runs them.
    float depthCents = 0.0f;
    float delay = 0.0f, attack = 0.0f, hold = 0.0f, decay = 0.0f, sustain = 1.0f, release = 0.0f;

    bool isOn() const noexcept { return type != Type::none && cutoffHz > 0.0f; }
};

/** The filter numbers of a sound node, read as the instrument reads them (MappingNumbers). */
class PointFilter
{
public:
    explicit PointFilter (juce::ValueTree soundNode);

    /** Cheap and lock-free: a copy of the cached values, for a voice starting a note. */
    FilterShape shape() const noexcept;

private:
    ConstrainedCachedValue<int> type;
    ConstrainedCachedValue<float> cutoff, resonance, keyTrack;
    ConstrainedCachedValue<int> keyCenter;
    ConstrainedCachedValue<float> velocityTrack, depth, delay, attack, hold, decay, sustain, release;
};
