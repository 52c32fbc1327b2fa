#pragma once

#include "ConstrainedCachedValue.h"
#include "Identifiers.h"
#include "NVStore.h"
#include "PointFilter.h"

#include <vector>

class SoundLayer;
class SamplerSoundPoint;
class BasicSynthSoundPoint;

/** Makes the players of one note, one for each kind of point that sounds. The engine implements
    it, so the points know nothing of players, voices or the synthesizer. */
class PlayerMaker
{
public:
    virtual void makePlayer (SamplerSoundPoint& point) = 0;
    virtual void makePlayer (BasicSynthSoundPoint& point) = 0;

protected:
    ~PlayerMaker() = default;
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

    /** Has the maker make the players of one note: a point that sounds its own, a multi-point
        those of the entries it chooses. */
    virtual void createPlayers (PlayerMaker& maker) = 0;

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
    // The low-pass its sound plays through, none unless the node sets one.
    PointFilter filter;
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

    /** Moves after every change of the values a player's block settings read of the point (its
        repitch, Detune, gain, root, rate and crossfade) and of its layer: the audio thread checks
        it once a block instead of each of them. */
    std::atomic<std::uint32_t> changes { 0 };

    JUCE_DECLARE_NON_COPYABLE (SoundPoint)
};

/** Builds the point that a sound node's "type" asks for: "sampler", "basic-synth" or "multi"
    (exact, case-sensitive); anything else becomes an oscillator point. */
SoundPoint::Ptr createSoundPoint (SoundLayer* layer, juce::ValueTree soundNode);
