#include "VoicePoint.h"

#include "PlayerPool.h"
#include "ReleaseQueue.h"
#include "model/InstrumentSettings.h"

VoicePoint::VoicePoint (VoiceContext& owner, bool reserved)
    : NVStore (NoteVel {}, juce::Colour (0xff90ee90)),
      context (owner),
      isReserved (reserved)
{
    points.reserve (maxPlayers);
    players.reserve (maxPlayers);
}

VoicePoint::~VoicePoint()
{
    players.clear();
    points.clear();
}

bool VoicePoint::isSingleInstance() const
{
    return ! points.empty() && points.front()->layer != nullptr
           && points.front()->layer->trigger.get() == SoundLayer::noteOnSingle;
}

bool VoicePoint::canPlaySound (SoundPoint*)
{
    return ! isReserved && ! isSingleInstance();
}

void VoicePoint::startNote (int note, float velocity, SoundPoint* point, int pitchWheel)
{
    noteVelocity127 = (int) (velocity * 127.0f);
    // The voice's position is display-only: keep it in the cached copy, never write the tree here.
    noteVel.setCachedValueOnly ({ juce::jmax (note, 0), juce::jlimit (0, NoteVel::maxVelocity, noteVelocity127) });
    pitchWheelPosition = pitchWheel;
    startPoint (point, note, velocity, pitchWheel);
    noteOnMillis = context.getRenderedMillis();
}

void VoicePoint::startPoint (SoundPoint* point, int note, float velocity, int pitchWheel)
{
    starting = { point, note, velocity, pitchWheel };
    point->createPlayers (*this, velocity, static_cast<PlayerSink&> (*this));
    starting = {};
}

void VoicePoint::take (SoundPlayer::Ptr player)
{
    if (player == nullptr)
        return;

    switch (player->getTrigger())
    {
        case SoundLayer::noteOn:
        case SoundLayer::noteOnSingle: player->startNote (starting.note, starting.velocity, starting.pitchWheel); break;
        case SoundLayer::sustainOn:
        case SoundLayer::sustainOff: player->startDeferred (starting.note, starting.velocity, true); break;
        case SoundLayer::noteOff:
        case SoundLayer::noteOffNoSustain:
        case SoundLayer::none:
        default: break; // waits for the note's release
    }

    const auto& settings = context.getSettings();
    const auto rate = currentSampleRate > 0.0 ? currentSampleRate : 44100.0;
    const auto& own = *player->point;
    const bool ownEnvelope = own.ownEnvelope.get();
    const auto params = settings.useGlobalADSR.get() && ! ownEnvelope
                            ? settings.getGlobalADSR()
                            : juce::ADSR::Parameters { own.attack.get(), own.decay.get(), own.sustain.get(),
                                                       own.release.get() };
    player->envelope.setSampleRate (rate);
    player->envelope.setParameters (params);
    player->envelope.setDecibelDecay (ownEnvelope, own.hold.get());
    player->envelope.reset();
    player->envelope.noteOn();

    addPlayer (starting.point, std::move (player));
}

void VoicePoint::addPlayer (SoundPoint::Ptr point, SoundPlayer::Ptr player)
{
    if ((int) players.size() < maxPlayers)
    {
        points.push_back (std::move (point));
        players.push_back (std::move (player));
        nextReplaceIndex = 0;
        return;
    }

    // A full ring drops its oldest slot at once; the player goes back to the pool.
    const auto slot = (size_t) nextReplaceIndex;
    context.getReleases().release (points[slot]);
    points[slot] = std::move (point);
    players[slot] = std::move (player);
    nextReplaceIndex = (nextReplaceIndex + 1) % maxPlayers;
}

void VoicePoint::removePlayer (size_t index)
{
    context.getReleases().release (points[index]);
    players.erase (players.begin() + (std::ptrdiff_t) index);
    points.erase (points.begin() + (std::ptrdiff_t) index);
}

void VoicePoint::stopNote (float, bool allowTailOff)
{
    releaseNote (currentlyPlayingNote, allowTailOff, false);
}

void VoicePoint::releaseNote (int note, bool allowTailOff, bool fromPedal)
{
    if (players.empty())
        return;

    const auto heldSeconds = (float) (context.getRenderedMillis() - noteOnMillis) / 1000.0f;
    const auto baseVelocity = (float) noteVelocity127 / 127.0f;

    for (auto& player : players)
    {
        // A pedal release drops a "Note Off (No Sustain)" sound that waits; one already sounding plays on.
        const bool dropPending = fromPedal && player->getTrigger() == SoundLayer::noteOffNoSustain
                                 && ! player->isStarted;
        const bool allow = allowTailOff && ! dropPending;
        const auto maxLength = player->point->maxNoteOnLength.get();
        const auto velocity = maxLength > 0.0f ? juce::jmax (maxLength - heldSeconds, 0.0f) / maxLength * baseVelocity
                                               : baseVelocity;
        // Only a release sound that has not started yet takes the held time's level.
        if (! player->isStarted)
            if (const auto fall = player->point->heldDecayDbPerSecond.get(); fall > 0.0f)
                player->heldLevel = juce::Decibels::decibelsToGain (-fall * heldSeconds, -200.0f);
        player->noteReleased (note, velocity, allow, fromPedal);
    }

    if (! allowTailOff)
    {
        context.getReleases().release (currentlyPlayingSound);
        currentPlayingMidiChannel = 0;
    }
}

void VoicePoint::renderNextBlock (juce::AudioBuffer<float>& buffer, int bufferStart, int numSamples)
{
    if (points.empty())
        return;

    const bool anyFinished = softTone.isActive() ? renderSoftly (buffer, bufferStart, numSamples)
                                                 : renderPlayers (buffer, bufferStart, numSamples);

    if (! anyFinished)
        return;

    for (size_t i = players.size(); i-- > 0;)
        if (players[i]->isFinished)
            removePlayer (i);

    if (nextReplaceIndex >= (int) players.size())
        nextReplaceIndex = 0;

    clearIfIdle();
    playerEnded = true;
}

bool VoicePoint::renderPlayers (juce::AudioBuffer<float>& buffer, int bufferStart, int numSamples)
{
    bool anyFinished = false;
    for (auto& player : players)
    {
        player->renderNextBlock (buffer, bufferStart, numSamples, pitchWheelPosition);
        anyFinished = anyFinished || player->isFinished;
    }
    return anyFinished;
}

bool VoicePoint::renderSoftly (juce::AudioBuffer<float>& buffer, int bufferStart, int numSamples)
{
    if (buffer.getNumChannels() == 0)
        return renderPlayers (buffer, bufferStart, numSamples);

    bool anyFinished = false;
    const int piece = softScratch.getNumSamples();
    for (int done = 0; done < numSamples; done += piece)
    {
        const int n = juce::jmin (piece, numSamples - done);
        softScratch.clear();
        anyFinished = renderPlayers (softScratch, 0, n) || anyFinished;
        softTone.addTo (softScratch.getReadPointer (0), softScratch.getReadPointer (1),
                        buffer.getWritePointer (0, bufferStart + done),
                        buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, bufferStart + done) : nullptr, n);
    }
    return anyFinished;
}

void VoicePoint::dampNoteOn (float speed)
{
    for (auto& player : players)
    {
        const auto trigger = player->getTrigger();
        if ((trigger != SoundLayer::noteOn && trigger != SoundLayer::noteOnSingle) || ! player->isStarted
            || player->isKilling)
            continue;

        if (! player->releaseFadeStarted)
            player->stopNote (1.0f, true);

        player->envelope.setReleaseSpeed (speed);
    }
}

void VoicePoint::setNoteOnFadeSpeed (float speed)
{
    for (auto& player : players)
    {
        const auto trigger = player->getTrigger();
        if ((trigger == SoundLayer::noteOn || trigger == SoundLayer::noteOnSingle) && player->releaseFadeStarted)
            player->envelope.setReleaseSpeed (speed);
    }
}

void VoicePoint::clearIfIdle()
{
    if (points.empty())
    {
        context.getReleases().release (currentlyPlayingSound);
        currentPlayingMidiChannel = 0;
    }
}

bool VoicePoint::holdsUnreleasedPlayerOf (const SoundLayer* layer) const
{
    // points[i] is the point the note started (a multi point for its children's players).
    for (size_t i = 0; i < players.size(); ++i)
        if (points[i]->layer == layer && ! players[i]->isReleased)
            return true;

    return false;
}

bool VoicePoint::holdsPlayerOtherThanSingleInstance() const
{
    for (auto& player : players)
        if (player->getTrigger() != SoundLayer::noteOnSingle)
            return true;

    return false;
}

void VoicePoint::cancelPendingPlayersOf (const SoundLayer* layer)
{
    for (size_t i = 0; i < players.size(); ++i)
    {
        if (points[i]->layer == layer && ! players[i]->isStarted)
        {
            players[i]->isReleased = true;
            players[i]->stopNote (1.0f, false);
        }
    }
}
