#pragma once

#include "SegmentEnvelope.h"
#include "VoiceFilter.h"
#include "model/SoundLayer.h"

#include <vector>

class VoicePoint;
class PlayerPool;
class ReleaseQueue;
class SoundPlayer;

/** A player's last reference hands it back to the pool it came from instead of deleting it
    (PlayerPool.cpp), so ending a note frees nothing on the audio thread. Declared before any
    pointer to a player is used, as every user of one needs this header. */
namespace juce
{
template <>
struct ContainerDeletePolicy<::SoundPlayer>
{
    static void destroy (::SoundPlayer* player) noexcept;
};
} // namespace juce

/** A per-voice sound generator for one point: its start, deferred start, release and stop rules
    and its two envelopes. `envelope` shapes the sound; `killEnvelope` holds 1 until a stop
    without tail-off fades it out over 5 ms. Audio thread, or a thread holding the render lock
    (PointSynthesizer::loadLock), like the voice that holds it: the player has no lock of its
    own. */
class SoundPlayer : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SoundPlayer>;

    SoundPlayer (SoundPoint::Ptr point, VoicePoint& voice);
    ~SoundPlayer() override;

    virtual void startNote (int note, float velocity, int pitchWheel);
    virtual void stopNote (float velocity, bool allowTailOff);
    virtual void startDeferred (int note, float velocity, bool allowTailOff);
    virtual void renderNextBlock (juce::AudioBuffer<float>& buffer, int bufferStart, int numSamples,
                                  int pitchWheel) = 0;

    /** The voice's note was released (by key, pedal or a restart). */
    void noteReleased (int note, float velocity, bool allowTailOff, bool fromPedal);

    /** The trigger of the layer of the player's own point. */
    SoundLayer::LayerTrigger getTrigger() const noexcept;

    /** Pitched to the played note: the point asks for it and the sound has a note. Pedal sounds
        have none (their voices play note 0), so they keep their own pitch. */
    bool followsPlayedNote() const noexcept;

    /** Gives up the player's references to shared data through the queue, so its end never
        frees a point or a sample on the audio thread. */
    virtual void handOverReferences (ReleaseQueue& releases) noexcept;

    SoundPoint::Ptr point;
    VoicePoint* voice;
    bool isKilling = false;
    bool isFinished = false;
    bool isReleased = false;
    bool isStarted = false;
    bool releaseSoundStarted = false;
    bool releaseFadeStarted = false;
    /** A release sound's level for how long its key was held (its point's held decay); 1 otherwise. */
    float heldLevel = 1.0f;
    SegmentEnvelope envelope;
    SegmentEnvelope killEnvelope;
    /** The point's low-pass over what the player renders (off without one): the voice runs it. */
    VoiceFilter filter;

    //--- Set by the pool that built the player (null for one built with new).
    PlayerPool* pool = nullptr;
    void* poolSlot = nullptr;

protected:
    /** Ends the player: both envelopes reset, `isFinished` set. */
    void finish() noexcept;

    /** The level for this sample from the envelopes; ends the player when the envelope that
        governs it has run out. */
    float nextEnvelopeLevel() noexcept;

    /** True once the envelope that governs the player is idle. */
    bool governingEnvelopeEnded() const noexcept
    {
        return isKilling ? ! killEnvelope.isActive() : (isStarted && ! envelope.isActive());
    }

    double envelopeSampleRate() const noexcept;
};

/** Receives the players a point creates for one note, one at a time, so a voice can place each
    before the next exists and never needs room for more than it holds. */
class PlayerSink
{
public:
    /** Null when the pool had no free player: the note plays without it. */
    virtual void take (SoundPlayer::Ptr player) = 0;

protected:
    ~PlayerSink() = default;
};

/** Takes the players of one note of the point from the voice's synthesizer's pool and passes
    them on. */
void createPlayers (SoundPoint& point, VoicePoint& voice, PlayerSink& out);

/** Players collected from a point outside of a voice (tools and tests). */
using PlayerArray = std::vector<SoundPlayer::Ptr>;

/** Has the point create its players for one note into an array. */
void collectPlayers (SoundPoint& point, VoicePoint& voice, float velocity, PlayerArray& out);
