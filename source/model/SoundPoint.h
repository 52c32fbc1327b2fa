#pragma once

#include "ConstrainedCachedValue.h"
#include "Identifiers.h"
#include "NVStore.h"

#include <vector>

class SoundLayer;
class SoundPlayer;
class VoicePoint;
class PointSynthesizer;

/** Players handed from a point to its voice; a plain vector so that reserved room is reused. */
using PlayerArray = std::vector<juce::ReferenceCountedObjectPtr<SoundPlayer>>;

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

    /** Appends new players for one note to `out`. */
    virtual void createPlayers (VoicePoint& voice, float velocity, PlayerArray& out) = 0;

    /** Moves the point, and its node, to another layer. */
    virtual void setLayer (SoundLayer* newLayer);

    /** The synthesizer that owns the point's layer, or null for a detached point. */
    PointSynthesizer* getSynth() const noexcept;

    juce::ValueTree state;
    ConstrainedCachedValue<bool> shouldRepitch;
    ConstrainedCachedValue<bool> shouldUseVelocity;
    ConstrainedCachedValue<int> detuneCents;
    ConstrainedCachedValue<float> maxNoteOnLength;
    SoundLayer* layer;
    ConstrainedCachedValue<float> attack;
    ConstrainedCachedValue<float> decay;
    ConstrainedCachedValue<float> sustain;
    ConstrainedCachedValue<float> release;
    ConstrainedCachedValue<float> gain;

    JUCE_DECLARE_NON_COPYABLE (SoundPoint)
};

/** Builds the point that a sound node's "type" asks for: "sampler", "basic-synth" or "multi"
    (exact, case-sensitive); anything else becomes an oscillator point. */
SoundPoint::Ptr createSoundPoint (SoundLayer* layer, juce::ValueTree soundNode);
