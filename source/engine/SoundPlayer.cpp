#include "SoundPlayer.h"

#include "ReleaseQueue.h"
#include "VoicePoint.h"

SoundPlayer::SoundPlayer (SoundPoint::Ptr pointToPlay, VoicePoint& voiceToPlayIn)
    : point (std::move (pointToPlay)),
      voice (&voiceToPlayIn)
{
    envelope.setSampleRate (envelopeSampleRate());
    envelope.setParameters ({ 0.1f, 0.1f, 1.0f, 0.1f });

    killEnvelope.setSampleRate (envelopeSampleRate());
    killEnvelope.setParameters ({ -1.0f, -1.0f, 1.0f, 0.005f });
    killEnvelope.noteOn(); // holds 1.0 until a stop without tail-off releases it
}

SoundPlayer::~SoundPlayer() = default;

void SoundPlayer::handOverReferences (ReleaseQueue& releases) noexcept
{
    releases.release (point);
}

double SoundPlayer::envelopeSampleRate() const noexcept
{
    // Voices have no rate until playback is prepared; envelopes still need a finite one.
    return voice->getSampleRate() > 0.0 ? voice->getSampleRate() : 44100.0;
}

SoundLayer::LayerTrigger SoundPlayer::getTrigger() const noexcept
{
    return point->layer != nullptr ? point->layer->trigger.get() : SoundLayer::noteOn;
}

bool SoundPlayer::followsPlayedNote() const noexcept
{
    const auto trigger = getTrigger();
    return point->shouldRepitch.get() && trigger != SoundLayer::sustainOn && trigger != SoundLayer::sustainOff;
}

void SoundPlayer::startNote (int, float, int)
{
    isStarted = true;
}
void SoundPlayer::startDeferred (int, float, bool)
{
    isStarted = true;
}

void SoundPlayer::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        // A second release (a pedal tap after the key) must not stretch a fade already running.
        if (! releaseFadeStarted)
        {
            envelope.noteOff();
            filter.release();
        }

        releaseFadeStarted = true;
        return;
    }

    if (! isStarted)
    {
        finish();
        return;
    }

    isKilling = true;
    if (killEnvelope.isActive())
        killEnvelope.noteOff();
}

void SoundPlayer::noteReleased (int note, float velocity, bool allowTailOff, bool fromPedal)
{
    isReleased = true;
    const bool pedalHeld = voice->isSustainPedalDown() || voice->isSostenutoPedalDown();

    if (! allowTailOff)
    {
        stopNote (velocity, false);
        return;
    }

    const auto trigger = getTrigger();
    const bool isReleaseSound = trigger == SoundLayer::noteOff || trigger == SoundLayer::noteOffNoSustain;

    if (isReleaseSound && ! releaseSoundStarted)
    {
        // A release sound fades from its start over the point's own release time; once it sounds,
        // later releases leave its fade alone.
        envelope.setSampleRate (envelopeSampleRate());
        envelope.setParameters ({ 0.0f, point->decay.get(), point->sustain.get(), point->release.get() });
        envelope.reset();
        envelope.noteOn();
        envelope.getNextSample();
        envelope.noteOff();
    }

    if (! fromPedal && pedalHeld)
        return;

    switch (trigger)
    {
        case SoundLayer::noteOn:
        case SoundLayer::noteOnSingle:
            if (isStarted)
                stopNote (velocity, true);
            else
                finish(); // never started (its point was not loaded): nothing to fade, end with the note
            break;

        case SoundLayer::noteOff:
        case SoundLayer::noteOffNoSustain:
            if (trigger == SoundLayer::noteOffNoSustain && fromPedal)
                break;

            if (! releaseSoundStarted)
                startDeferred (note, velocity, true);

            releaseSoundStarted = true;
            break;

        case SoundLayer::sustainOn:
        case SoundLayer::sustainOff:
        case SoundLayer::none:
        default: break;
    }
}

void SoundPlayer::finish() noexcept
{
    envelope.reset();
    killEnvelope.reset();
    isFinished = true;
}

float SoundPlayer::nextEnvelopeLevel() noexcept
{
    auto level = envelope.getNextSample();

    if (isKilling)
        level *= killEnvelope.getNextSample();

    return level;
}
