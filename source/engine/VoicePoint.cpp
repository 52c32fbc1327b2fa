/*
 * Plays one note as a set of players, each paired by index with the point that started it. begin()
 * cuts what still sounds and claims the voice, then startNote() has createPlayers() build the
 * players, which come back one by one through take(). renderNextBlock() mixes them, directly or
 * through a scratch buffer when a tone or level has to be applied to their sum, and afterwards
 * removes the finished ones. releaseNote() passes a key or pedal release on to each player, and
 * the damping calls at the end reshape releases already under way.
 */
#include "VoicePoint.h"

#include "PedalReading.h"
#include "PlayerPool.h"
#include "ReleaseQueue.h"
#include "model/InstrumentSettings.h"

VoicePoint::VoicePoint (VoiceContext& owner, bool reserved)
    : NVStore (NoteVel {}, juce::Colour (0xff90ee90)),
      context (owner),
      isReserved (reserved)
{
    // addPlayer() never goes beyond maxPlayers, so with this space reserved its push_back calls do
    // not allocate while audio runs.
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
    // The first slot alone decides; a voice without points is not single-instance.
    return ! points.empty() && points.front()->layer != nullptr
           && points.front()->layer->trigger.get() == SoundLayer::noteOnSingle;
}

bool VoicePoint::canPlaySound (SoundPoint*)
{
    return ! isReserved && ! isSingleInstance();
}

void VoicePoint::begin (const NoteStart& start)
{
    // This has to come before beginNote(): a release without a tail sets the channel to 0, which
    // would otherwise wipe the new note's channel.
    if (isVoiceActive())
        releaseNote (currentlyPlayingNote, false, false);

    beginNote (start.note, start.midiChannel, start.order, start.sustained);
    // A reserved voice ignores the soft pedal, and below it is never undamped.
    softTone.start (isReserved ? 0.0f : start.softDepth, context.getSettings().softPedalDepth.get(), start.sampleRate);
    dampingTone.reset();
    undamped = ! isReserved && start.undamped;
}

bool VoicePoint::answersNoteOff (int note, int midiChannel) const
{
    // The order of the points matters: a single-instance point met before a match makes the voice
    // ignore the key.
    for (auto& point : points)
    {
        if (point->layer != nullptr && point->layer->trigger.get() == SoundLayer::noteOnSingle)
            return false;

        if (point->appliesToNote (note) && point->appliesToChannel (midiChannel))
            return true;
    }
    return false;
}

void VoicePoint::startNote (int note, float velocity, SoundPoint* point, int pitchWheel)
{
    // Truncated, so 0.5 gives 63; releaseNote() later turns this back into a velocity, 63 / 127.
    noteVelocity127 = (int) (velocity * 127.0f);
    // The voice's position is display-only: keep it in the cached copy, never write the tree here.
    noteVel.setCachedValueOnly ({ juce::jmax (note, 0), juce::jlimit (0, NoteVel::maxVelocity, noteVelocity127) });
    pitchWheelPosition = pitchWheel;
    startPoint (point, note, velocity, pitchWheel);
    // releaseNote() measures from here how long the key was held.
    noteOnMillis = context.getRenderedMillis();
}

void VoicePoint::startPoint (SoundPoint* point, int note, float velocity, int pitchWheel)
{
    // take() is handed nothing but a player, so the note's details wait here for the length of the
    // createPlayers() call.
    starting = { point, note, velocity, pitchWheel };
    createPlayers (*point, *this, static_cast<PlayerSink&> (*this));
    starting = {};
}

void VoicePoint::take (SoundPlayer::Ptr player)
{
    if (player == nullptr)
        return;

    // Note-on players start with the note. Release players are added unstarted, and
    // renderPlayers() passes over them until they start.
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
    // The global envelope replaces the point's own values unless the point insists on its own
    // envelope.
    const auto params = settings.useGlobalADSR.get() && ! ownEnvelope
                            ? settings.getGlobalADSR()
                            : juce::ADSR::Parameters { own.attack.get(), own.decay.get(), own.sustain.get(),
                                                       own.release.get() };
    // Envelope and filter are set up here for waiting players too, not just for those started
    // above.
    player->envelope.setSampleRate (rate);
    player->envelope.setParameters (params);
    player->envelope.setDecibelDecay (ownEnvelope, own.hold.get());
    player->envelope.reset();
    player->envelope.noteOn();
    player->filter.start (own.filter.shape(), starting.note, starting.velocity, rate);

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
    // Overwriting the pointer would drop its reference right here and, if it were the last,
    // destroy the point on the audio thread; the queue takes it instead. In a full voice,
    // successive players replace slots 0, 1, 2 and so on, wrapping after the last.
    context.getReleases().release (points[slot]);
    points[slot] = std::move (point);
    players[slot] = std::move (player);
    nextReplaceIndex = (nextReplaceIndex + 1) % maxPlayers;
}

void VoicePoint::removePlayer (size_t index)
{
    // Both lists lose the same index, which keeps points[i] the origin of players[i].
    context.getReleases().release (points[index]);
    players.erase (players.begin() + (std::ptrdiff_t) index);
    points.erase (points.begin() + (std::ptrdiff_t) index);
}

void VoicePoint::stopNote (float, bool allowTailOff)
{
    // The velocity passed in goes unused: release sounds take their level from the note-on
    // velocity.
    releaseNote (currentlyPlayingNote, allowTailOff, false);
}

void VoicePoint::releaseNote (int note, bool allowTailOff, bool fromPedal)
{
    if (players.empty())
        return;

    const auto heldSeconds = (float) (context.getRenderedMillis() - noteOnMillis) / 1000.0f;
    const auto baseVelocity = (float) noteVelocity127 / 127.0f;

    // A key without a damper plays on when released, as if the pedal held it and then rose.
    const bool ringsOn = undamped && allowTailOff;
    // Counting as a pedal release makes the loop below drop a waiting "Note Off (No Sustain)"
    // sound. A stop without a tail is excluded, so it still cuts an undamped note.
    fromPedal = fromPedal || ringsOn;

    for (auto& player : players)
    {
        // A point with its own envelope (an imported one) rings on as its source lets it, through
        // its own release: a source says a key has no damper by giving it a long one.
        if (ringsOn && player->getTrigger() == SoundLayer::noteOn && ! player->point->ownEnvelope.get())
        {
            // Marked but not told to stop, so it sounds on while holdsUnreleasedPlayerOf() no
            // longer counts it.
            player->isReleased = true;
            continue;
        }

        // A pedal release drops a "Note Off (No Sustain)" sound that waits; one already sounding plays on.
        const bool dropPending = fromPedal && player->getTrigger() == SoundLayer::noteOffNoSustain
                                 && ! player->isStarted;
        const bool allow = allowTailOff && ! dropPending;
        const auto maxLength = player->point->maxNoteOnLength.get();
        // With a maximum of 4 s, a key held for 1 s leaves 3/4 of the velocity and one held for 4
        // s or longer leaves 0. A maximum of 0 turns this scaling off and avoids the division.
        const auto velocity = maxLength > 0.0f ? juce::jmax (maxLength - heldSeconds, 0.0f) / maxLength * baseVelocity
                                               : baseVelocity;
        // Only a release sound that has not started yet takes the held time's level.
        if (! player->isStarted)
            if (const auto fall = player->point->heldDecayDbPerSecond.get(); fall > 0.0f)
                player->heldLevel = juce::Decibels::decibelsToGain (-fall * heldSeconds, -200.0f);
        // heldLevel is set before the release is passed on. With a fall of 6 dB per second, a key
        // held for 2 s gives -12 dB, a gain of about 0.25.
        player->noteReleased (note, velocity, allow, fromPedal);
    }

    if (! allowTailOff)
    {
        // The voice gives up its sound and channel at once, while its players stay listed until
        // renderNextBlock() finds them finished.
        context.getReleases().release (currentlyPlayingSound);
        currentPlayingMidiChannel = 0;
    }
}

void VoicePoint::renderNextBlock (juce::AudioBuffer<float>& buffer, int bufferStart, int numSamples)
{
    if (points.empty())
        return;

    softTone.follow (context.getSettings().softPedalDepth.get());
    // Without a tone or level to apply, the players add straight into the output and the scratch
    // copy is saved.
    const bool coloured = softTone.isActive() || dampingTone.isActive() || soundLevel != 1.0f;
    const bool anyFinished = coloured ? renderColoured (buffer, bufferStart, numSamples)
                                      : renderPlayers (buffer, bufferStart, numSamples);

    if (! anyFinished)
        return;

    // Going backwards, an erase shifts only slots already checked. Removal waits until rendering
    // is over, so the render loops never see the lists change.
    for (size_t i = players.size(); i-- > 0;)
        if (players[i]->isFinished)
            removePlayer (i);

    // Removals may leave the index past the end: with index 5 and 4 players left, it returns to 0.
    if (nextReplaceIndex >= (int) players.size())
        nextReplaceIndex = 0;

    clearIfIdle();
    playerEnded = true;
}

bool VoicePoint::renderPlayers (juce::AudioBuffer<float>& buffer, int bufferStart, int numSamples, Sounds which)
{
    bool anyFinished = false;
    for (auto& player : players)
    {
        // For `notes` this skips whatever is not a note sound, for `others` it skips the note
        // sounds; the result then speaks only for the players visited.
        if (which != Sounds::all && isNoteSound (*player) != (which == Sounds::notes))
            continue;

        // A player that has not started, or has ended, renders nothing: no call for it.
        if (player->isFinished)
        {
            // A player that finished without ever starting is reported too, so that
            // renderNextBlock() removes it.
            anyFinished = true;
            continue;
        }
        if (! player->isStarted)
            continue;

        if (player->filter.isOn() && buffer.getNumChannels() > 0)
            renderFiltered (*player, buffer, bufferStart, numSamples);
        else
            player->renderNextBlock (buffer, bufferStart, numSamples, pitchWheelPosition);
        anyFinished = anyFinished || player->isFinished;
    }
    return anyFinished;
}

void VoicePoint::renderFiltered (SoundPlayer& player, juce::AudioBuffer<float>& buffer, int bufferStart, int numSamples)
{
    // The player renders alone into the scratch (as it would into the output: one channel or
    // two), its filter runs over it, and it is added.
    const int channels = juce::jmin (buffer.getNumChannels(), filterScratch.getNumChannels());
    const int piece = filterScratch.getNumSamples();
    // A block longer than the scratch goes in pieces: with 512 frames of scratch, 1200 run as 512,
    // 512 and 176. The filter keeps its memory between them, and the loop ends early once the
    // player has finished.
    for (int done = 0; done < numSamples && ! player.isFinished; done += piece)
    {
        const int n = juce::jmin (piece, numSamples - done);
        filterScratch.clear (0, n);
        // This buffer only refers to the scratch memory; it copies and allocates nothing.
        juce::AudioBuffer<float> alone (filterScratch.getArrayOfWritePointers(), channels, n);
        player.renderNextBlock (alone, 0, n, pitchWheelPosition);
        player.filter.process (alone.getArrayOfWritePointers(), channels, n);
        for (int c = 0; c < channels; ++c)
            buffer.addFrom (c, bufferStart + done, alone, c, 0, n);
    }
}

bool VoicePoint::isNoteSound (const SoundPlayer& player) noexcept
{
    const auto trigger = player.getTrigger();
    return trigger == SoundLayer::noteOn || trigger == SoundLayer::noteOnSingle;
}

bool VoicePoint::renderColoured (juce::AudioBuffer<float>& buffer, int bufferStart, int numSamples)
{
    // With no output channel there is nothing to mix into, but the players still have to be run.
    if (buffer.getNumChannels() == 0)
        return renderPlayers (buffer, bufferStart, numSamples);

    // In the loop the render call stands left of the ||, so a player that finished in an early
    // piece cannot short-circuit the rendering of later ones.
    bool anyFinished = false;
    const int piece = softScratch.getNumSamples();
    for (int done = 0; done < numSamples; done += piece)
    {
        const int n = juce::jmin (piece, numSamples - done);
        softScratch.clear();
        auto* left = softScratch.getWritePointer (0);
        auto* right = softScratch.getWritePointer (1);
        if (dampingTone.isActive())
        {
            // The felt colours the strings' sound, not the release sounds (the damper's own noise).
            anyFinished = renderPlayers (softScratch, 0, n, Sounds::notes) || anyFinished;

            // The colour's memory ends with the note's last sample, wherever the block ends.
            int sounding = n;
            // The trim applies only when no note sound plays on. If the last nonzero sample is at
            // index 200, 201 samples go through the tone and the silence behind them is left out.
            if (std::none_of (players.begin(), players.end(),
                              [] (const auto& p) { return isNoteSound (*p) && ! p->isFinished; }))
                while (sounding > 0 && left[sounding - 1] == 0.0f && right[sounding - 1] == 0.0f)
                    --sounding;
            dampingTone.process (left, right, sounding);
            // Added after the tone has run, so these sounds reach the mix without its colour.
            anyFinished = renderPlayers (softScratch, 0, n, Sounds::others) || anyFinished;
        }
        else
        {
            anyFinished = renderPlayers (softScratch, 0, n) || anyFinished;
        }
        // Applied to the sum of all players, before the soft tone.
        if (soundLevel != 1.0f)
        {
            juce::FloatVectorOperations::multiply (left, soundLevel, n);
            juce::FloatVectorOperations::multiply (right, soundLevel, n);
        }

        auto* outLeft = buffer.getWritePointer (0, bufferStart + done);
        auto* outRight = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, bufferStart + done) : nullptr;
        if (softTone.isActive())
            softTone.addTo (left, right, outLeft, outRight, n);
        else if (outRight != nullptr)
        {
            juce::FloatVectorOperations::add (outLeft, left, n);
            juce::FloatVectorOperations::add (outRight, right, n);
        }
        else
        {
            // Halving keeps the level of a centred sound: 0.5 on both sides gives 0.5.
            for (int i = 0; i < n; ++i)
                outLeft[i] += (left[i] + right[i]) * 0.5f; // the mono mix, as the soft tone's
        }
    }
    return anyFinished;
}

void VoicePoint::dampNoteOn (float depth)
{
    if (undamped)
        return; // no felt reaches its strings

    double toneRate = -1.0;
    for (auto& player : players)
    {
        const auto trigger = player->getTrigger();
        if ((trigger != SoundLayer::noteOn && trigger != SoundLayer::noteOnSingle) || ! player->isStarted
            || player->isKilling)
            continue;

        // The damping below acts on the envelope's release, so a note sound not yet fading is
        // first let go with its tail.
        if (! player->releaseFadeStarted)
            player->stopNote (1.0f, true);

        const auto& envelope = player->envelope;
        // Each sound gets a rate from its own release time, so one depth can damp the players of a
        // voice at different paces.
        const auto rate = PedalReading::dampingAt (
            depth, PedalReading::releasePace (envelope.getParameters().release, envelope.fallsInDecibels()));
        player->envelope.setReleaseDamping (rate);
        toneRate = toneRate < 0.0 ? rate : toneRate; // the first sound's pace colours the voice
    }

    // The envelopes already fall at the rate itself, so the tone adds only the excess: were
    // highPartialsFaster 3, a rate of 2 would give 4. A negative toneRate means no sound was
    // damped, and the tone stays as it was.
    if (toneRate >= 0.0)
        dampingTone.close (toneRate * (PedalReading::highPartialsFaster - 1.0), currentSampleRate);
}

void VoicePoint::setNoteOnFadeSpeed (float speed)
{
    dampingTone.close (0.0, currentSampleRate); // the felt is off or fully on: the colour stays
    for (auto& player : players)
    {
        const auto trigger = player->getTrigger();
        // Note sounds whose release fade has not begun are still held and keep their envelope
        // untouched.
        if ((trigger == SoundLayer::noteOn || trigger == SoundLayer::noteOnSingle) && player->releaseFadeStarted)
            player->envelope.setReleaseSpeed (speed);
    }
}

void VoicePoint::clearIfIdle()
{
    if (points.empty())
    {
        // With its last player gone, the voice gives up its sound and returns to channel 0, the
        // idle state.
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
    // Waiting release players count as well; a voice without players gives false.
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
            // Nothing is erased here, so the indices stay valid during the loop; the player leaves
            // the list once renderNextBlock() finds it finished. Players that already sound are
            // left alone.
            players[i]->isReleased = true;
            players[i]->stopNote (1.0f, false);
        }
    }
}
