#pragma once

#include "ConstrainedCachedValue.h"
#include "Identifiers.h"
#include "NVStore.h"

#include <vector>

class SoundLayer;
class SoundPlayer;
class VoicePoint;

/** Receives the players a point creates for one note, one at a time, so a voice can place each
    before the next exists and never needs room for more than it holds. */
class PlayerSink
{
public:
    /** Null when the pool had no free player: the note plays without it. */
    virtual void take (juce::ReferenceCountedObjectPtr<SoundPlayer> player) = 0;

protected:
    ~PlayerSink() = default;
};

/** One playable sound placed in note/velocity space: a live view of a sound node below a
    layer's "sounds" node. Its "point" child holds its position. */
class SoundPoint : public juce::ReferenceCountedObject, public NVStore
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SoundPoint>;

    SoundPoint (SoundLayer* owningLayer, juce::ValueTree soundNode);
    ~SoundPoint() override;

    /** Whether the point can sound now. */
    virtual bool appliesToNote (int note);
    virtual bool appliesToChannel (int channel);

    /** Takes new players for one note from the voice's synthesizer's pool and passes them on
        (the engine defines how each kind of point plays). */
    virtual void createPlayers (VoicePoint& voice, float velocity, PlayerSink& out) = 0;

    /** Moves the point, and its node, to another layer. */
    virtual void setLayer (SoundLayer* newLayer);

    juce::ValueTree state;
    ConstrainedCachedValue<bool> shouldRepitch;
    ConstrainedCachedValue<bool> shouldUseVelocity;
    ConstrainedCachedValue<int> detuneCents;
    ConstrainedCachedValue<float> maxNoteOnLength;
    // A release sound plays this many decibels softer for every second its key was held (0: as loud
    // however long), as a string's energy drains while the note sounds.
    ConstrainedCachedValue<float> heldDecayDbPerSecond;
    SoundLayer* layer;
    ConstrainedCachedValue<float> attack;
    ConstrainedCachedValue<float> decay;
    ConstrainedCachedValue<float> sustain;
    ConstrainedCachedValue<float> release;
    ConstrainedCachedValue<float> gain;

    // A point that carries its recording's own envelope (an imported instrument's) plays it even
    // while the instrument's envelope is on: full level for "hold" seconds after the attack,
    // then a decay falling "decay" seconds per 100 dB.
    ConstrainedCachedValue<bool> ownEnvelope;
    ConstrainedCachedValue<float> hold;

    JUCE_DECLARE_NON_COPYABLE (SoundPoint)
};

/** Builds the point that a sound node's "type" asks for: "sampler", "basic-synth" or "multi"
    (exact, case-sensitive); anything else becomes an oscillator point. */
SoundPoint::Ptr createSoundPoint (SoundLayer* layer, juce::ValueTree soundNode);
