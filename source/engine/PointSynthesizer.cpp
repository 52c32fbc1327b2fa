#include "PointSynthesizer.h"

#include "PedalReading.h"
#include "RealtimeCheck.h"
#include "StringPlacement.h"
#include "VelocityCurve.h"
#include "loading/SampleLoader.h"

PointSynthesizer::PointSynthesizer (std::function<juce::AudioPlayHead*()> playHead)
    : playHeadSource (std::move (playHead))
{
    for (auto& place : stringPlaces)
        place.store (0.5f, std::memory_order_relaxed);

    // A voice holds at most maxPlayers players, so no note needs more points than that; the audio
    // thread never grows these lists past what is reserved here.
    notePoints.reserve (VoicePoint::maxPlayers);
    singlePoint.reserve (1);

    createVoices();

    loading.addLayerIfNone();
}

void PointSynthesizer::loaderProgressed (float progress)
{
    if (progress >= 1.0f)
        placeStrings();
    setLoadingProgress (progress, true);
}

PointSynthesizer::~PointSynthesizer()
{
    loading.shutDown();
    {
        const juce::ScopedLock rendering (getRenderLock());
        clearVoices(); // every player goes back to the pool before it is destroyed
        layers.clear();
    }
    releases.collect();
}

void PointSynthesizer::setCurrentPlaybackSampleRate (double newRate)
{
    {
        const juce::ScopedLock rendering (getRenderLock());
        Synthesizer::setCurrentPlaybackSampleRate (newRate);
        strings.prepare (sampleRate);
    }
    releases.collect();
}

void PointSynthesizer::collectReleasedReferences()
{
    releases.collect();
}

void PointSynthesizer::createVoices()
{
    const juce::ScopedLock rendering (getRenderLock());
    clearVoices();

    for (int i = 0; i < numPedalVoices; ++i)
        addVoice (new VoicePoint (*this, true));

    for (int i = 0; i < maxNoteVoices; ++i)
        addVoice (new VoicePoint (*this, false));

    voicesInUse = numPedalVoices;

    shouldStealNotes = true;
}

bool PointSynthesizer::acceptsChannel (int midiChannel) const noexcept
{
    const auto wanted = settings.midiChannel.get();
    return wanted == 0 || wanted == midiChannel;
}

juce::uint32 PointSynthesizer::getRenderedMillis() const noexcept
{
    return sampleRate > 0.0 ? (juce::uint32) ((double) getSampleClock() * 1000.0 / sampleRate) : 0;
}

void PointSynthesizer::handleMidiEvent (const juce::MidiMessage& message)
{
    keyboardState.processNextMidiEvent (message);
    Synthesizer::handleMidiEvent (message);
}

void PointSynthesizer::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    if (! acceptsChannel (midiChannel) || ! tuning.current().isMapped (midiNoteNumber))
        return; // a key the keyboard mapping leaves out plays nothing

    // The player's keyboard response comes first: everything below sees the bent velocity.
    velocity = VelocityCurve::bend (velocity, settings.velocityCurve.get());

    // Layers are searched with the shifted note; players are tuned to the played one.
    const int lookupNote = midiNoteNumber - settings.toneShift.get();

    notePoints.clear();

    for (auto* layer : layers)
    {
        const auto trigger = layer->trigger.get();

        if (trigger == SoundLayer::none)
            continue;

        if (trigger == SoundLayer::noteOnSingle)
        {
            bool instanceSounding = false;
            for (auto* voice : voices)
                instanceSounding = instanceSounding
                                   || static_cast<VoicePoint*> (voice)->holdsUnreleasedPlayerOf (layer);

            if (instanceSounding)
                continue;

            if (auto point = layer->findPoint (midiChannel, lookupNote, velocity))
            {
                singlePoint.clear();
                singlePoint.push_back (point);
                auto* voice = findFreeVoice (point.get(), midiChannel, midiNoteNumber, shouldStealNotes);
                startVoiceWithPoints (static_cast<VoicePoint*> (voice), singlePoint, midiChannel, midiNoteNumber,
                                      velocity);
                singlePoint.clear();
            }

            continue;
        }

        auto point = layer->findPoint (midiChannel, lookupNote, velocity);
        if (point == nullptr)
            continue;

        if (trigger == SoundLayer::noteOff || trigger == SoundLayer::noteOffNoSustain)
        {
            // Only the newest voice of a key keeps a pending release sound.
            for (auto* voice : voices)
                if (voice->getCurrentlyPlayingNote() == midiNoteNumber && voice->isPlayingChannel (midiChannel))
                    static_cast<VoicePoint*> (voice)->cancelPendingPlayersOf (layer);
        }

        if (notePoints.size() < notePoints.capacity())
            notePoints.push_back (std::move (point));
    }

    if (! notePoints.empty())
    {
        auto* voice = findFreeVoice (notePoints.front().get(), midiChannel, midiNoteNumber, shouldStealNotes);
        startVoiceWithPoints (static_cast<VoicePoint*> (voice), notePoints, midiChannel, midiNoteNumber, velocity);
    }

    notePoints.clear();
}

void PointSynthesizer::startVoiceWithPoints (VoicePoint* voice, const std::vector<SoundPoint::Ptr>& points,
                                             int midiChannel, int midiNoteNumber, float velocity)
{
    if (voice == nullptr || points.empty())
        return;

    const bool validChannel = midiChannel >= 1 && midiChannel <= 16;
    const int wheel = validChannel ? lastPitchWheelValues[midiChannel - 1] : 8192;

    VoicePoint::NoteStart start;
    start.note = midiNoteNumber;
    start.midiChannel = midiChannel;
    start.order = ++noteOnCounter;
    start.sustained = validChannel && sustainPedalsDown[(size_t) midiChannel];
    // The soft pedal colours the notes struck while it is down, for as long as they sound.
    start.softDepth = validChannel ? softDepths[(size_t) midiChannel] : 0.0f;
    start.sampleRate = sampleRate > 0.0 ? sampleRate : voice->getSampleRate();
    start.undamped = midiNoteNumber > highestDamperKey;
    voice->begin (start);

    for (auto& point : points)
        voice->startNote (midiNoteNumber, velocity, point.get(), wheel);
}

void PointSynthesizer::noteOff (int midiChannel, int midiNoteNumber, float, bool allowTailOff)
{
    // Not filtered by "midichannel": only voices the channel started can match, and a channel
    // setting changed while a key is held must not keep its note sounding for ever.
    const bool pedalDown = midiChannel >= 1 && midiChannel <= 16 && sustainPedalsDown[(size_t) midiChannel];

    for (auto* v : voices)
    {
        auto* voice = static_cast<VoicePoint*> (v);

        if (voice->getCurrentlyPlayingNote() != midiNoteNumber || ! voice->isPlayingChannel (midiChannel))
            continue;

        if (! voice->answersNoteOff (midiNoteNumber, midiChannel))
            continue;

        voice->setKeyDown (false);

        if (! pedalDown)
            voice->releaseNote (midiNoteNumber, allowTailOff, false);
        else if (! voice->isSostenutoPedalDown()
                 && PedalReading::modeOf (settings.pedalMode.get()) != PedalMode::switched)
            dampKeyUpNote (*voice, midiChannel);
    }
}

void PointSynthesizer::handleSustainPedal (int midiChannel, bool isDown)
{
    // A press on a filtered channel is ignored; a release always pairs with an accepted press
    // (the channel's bit), even when "midichannel" changed in between.
    if (midiChannel < 1 || midiChannel > 16 || (isDown && ! acceptsChannel (midiChannel)))
        return;

    const auto bit = (size_t) midiChannel;

    const auto playPedalLayers = [this, midiChannel] (SoundLayer::LayerTrigger trigger, int voiceIndex)
    {
        for (auto* layer : layers)
        {
            if (layer->trigger.get() != trigger || layer->points.isEmpty())
                continue;

            notePoints.clear();
            for (auto* point : layer->points)
                if (notePoints.size() < notePoints.capacity())
                    notePoints.push_back (point);

            getPointVoice (voiceIndex)->setSoundLevel (pedalSoundLevel);
            startVoiceWithPoints (getPointVoice (voiceIndex), notePoints, midiChannel, 0, 1.0f);
            notePoints.clear();
        }
    };

    if (isDown)
    {
        if (sustainPedalsDown[bit])
            return;

        sustainPedalsDown.set (bit);
        sustainDepths[bit] = 1.0f;

        for (auto* voice : voices)
            if (voice->isPlayingChannel (midiChannel) && voice->isKeyDown())
                voice->setSustainPedalDown (true);

        playPedalLayers (SoundLayer::sustainOn, pedalDownVoiceIndex);
        getPointVoice (pedalUpVoiceIndex)->stopNote (1.0f, false);
        return;
    }

    if (! sustainPedalsDown[bit])
        return;

    for (auto* v : voices)
    {
        auto* voice = static_cast<VoicePoint*> (v);
        if (! voice->isPlayingChannel (midiChannel))
            continue;

        voice->setSustainPedalDown (false);

        const auto note = voice->getCurrentlyPlayingNote();
        const bool keyHeld = juce::isPositiveAndBelow (note, 128) && keyboardState.isNoteOn (midiChannel, note);

        if (! keyHeld && ! voice->isKeyDown() && ! voice->isSostenutoPedalDown())
        {
            voice->setNoteOnFadeSpeed (1.0f); // what the pedal held or slowed fades as released
            voice->releaseNote (note, true, true);
        }
    }

    playPedalLayers (SoundLayer::sustainOff, pedalUpVoiceIndex);
    sustainPedalsDown.reset (bit);
    sustainDepths[bit] = 0.0f;
}

void PointSynthesizer::handleController (int midiChannel, int controllerNumber, int controllerValue)
{
    const auto mode = PedalReading::modeOf (settings.pedalMode.get());
    const bool validChannel = midiChannel >= 1 && midiChannel <= 16;

    if (controllerNumber == 0x43 && validChannel)
        softDepths[(size_t) midiChannel] = PedalReading::depthOf (controllerValue, mode);

    if (controllerNumber == 0x40 && mode != PedalMode::switched)
    {
        auto depth = PedalReading::depthOf (controllerValue, mode);
        if (mode == PedalMode::continuous && validChannel)
        {
            auto& travel = pedalTravels[(size_t) midiChannel];
            depth = travel.read (controllerValue, getSampleClock(), sampleRate);
            pedalSoundLevel = travel.soundLevel();
        }

        handleSustainPedalDepth (midiChannel, depth);
        pedalSoundLevel = 1.0f;
        return; // the voices ignore controllers
    }

    Synthesizer::handleController (midiChannel, controllerNumber, controllerValue);
}

void PointSynthesizer::handleSustainPedalDepth (int midiChannel, float depth)
{
    if (midiChannel < 1 || midiChannel > 16)
        return;

    const auto bit = (size_t) midiChannel;

    if (! (depth > 0.0f))
    {
        handleSustainPedal (midiChannel, false);
        return;
    }

    if (! sustainPedalsDown[bit])
    {
        if (! acceptsChannel (midiChannel))
            return;

        handleSustainPedal (midiChannel, true);
        catchFadingNotes (midiChannel);
    }

    sustainDepths[bit] = juce::jmin (depth, 1.0f);
    dampKeyUpNotes (midiChannel);
}

void PointSynthesizer::catchFadingNotes (int midiChannel)
{
    for (auto* v : voices)
    {
        auto* voice = static_cast<VoicePoint*> (v);
        if (! voice->isReserved && voice->getPlayingChannel() == midiChannel && voice->isPlayingButReleased())
            voice->setSustainPedalDown (true);
    }
}

void PointSynthesizer::dampKeyUpNotes (int midiChannel)
{
    for (auto* v : voices)
    {
        auto* voice = static_cast<VoicePoint*> (v);
        if (! voice->isReserved && voice->isVoiceActive() && voice->getPlayingChannel() == midiChannel
            && voice->isSustainPedalDown() && ! voice->isKeyDown() && ! voice->isSostenutoPedalDown())
            dampKeyUpNote (*voice, midiChannel);
    }
}

void PointSynthesizer::dampKeyUpNote (VoicePoint& voice, int midiChannel)
{
    const auto depth = sustainDepths[(size_t) midiChannel];

    // Fully down holds: a note not yet fading keeps its envelope running as under a switch pedal,
    // one already fading (caught, or slowed by half pedalling) stays at its level.
    if (depth >= 1.0f)
        voice.setNoteOnFadeSpeed (0.0f);
    else
        voice.dampNoteOn (depth);
}

void PointSynthesizer::allNotesOff (int midiChannel, bool allowTailOff)
{
    Synthesizer::allNotesOff (midiChannel, allowTailOff);

    if (midiChannel >= 1 && midiChannel <= 16)
        sustainDepths[(size_t) midiChannel] = 0.0f;
    else
        sustainDepths.fill (0.0f);
}

float PointSynthesizer::sustainLift (int midiChannel) const noexcept
{
    return sustainPedalsDown[(size_t) midiChannel] ? sustainDepths[(size_t) midiChannel] : 0.0f;
}

void PointSynthesizer::handleSostenutoPedal (int midiChannel, bool isDown)
{
    if (midiChannel < 1 || midiChannel > 16 || (isDown && ! acceptsChannel (midiChannel)))
        return;

    // The dampers it holds up: those of the keys down now, whether or not they sound.
    auto& held = sostenutoDampers[(size_t) midiChannel];
    held.reset();
    for (int note = 0; isDown && note < 128; ++note)
        if (keyboardState.isNoteOn (midiChannel, note))
            held.set ((size_t) note);

    for (auto* v : voices)
    {
        auto* voice = static_cast<VoicePoint*> (v);
        if (voice->isReserved || ! voice->isVoiceActive() || voice->getPlayingChannel() != midiChannel)
            continue; // pedal sounds are not notes

        if (isDown)
        {
            // Holds the notes whose keys are down now; notes started later are not held.
            if (voice->isKeyDown())
                voice->setSostenutoPedalDown (true);

            continue;
        }

        if (! voice->isSostenutoPedalDown())
            continue;

        voice->setSostenutoPedalDown (false);

        // Released like a sustain-pedal release, unless the key or the sustain pedal still holds it.
        if (! voice->isKeyDown() && ! voice->isSustainPedalDown() && ! sustainPedalsDown[(size_t) midiChannel])
            voice->releaseNote (voice->getCurrentlyPlayingNote(), true, true);
        else if (! voice->isKeyDown() && sustainPedalsDown[(size_t) midiChannel]
                 && PedalReading::modeOf (settings.pedalMode.get()) != PedalMode::switched)
        {
            voice->setSustainPedalDown (true); // now only the sustain pedal holds it, as far as it is down
            dampKeyUpNote (*voice, midiChannel);
        }
    }
}

void PointSynthesizer::releaseSingleInstancesIfAlone()
{
    for (auto* voice : voices)
        if (voice->isVoiceActive() && static_cast<VoicePoint*> (voice)->holdsPlayerOtherThanSingleInstance())
            return;

    for (auto* v : voices)
    {
        auto* voice = static_cast<VoicePoint*> (v);
        if (voice->isVoiceActive())
            voice->releaseNote (voice->getCurrentlyPlayingNote(), true, false);
    }
}

void PointSynthesizer::renderVoices (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples)
{
    const auto level = settings.resonanceLevel.get();
    bool anyEnded = false;

    if (! strings.isEngaged (level))
        anyEnded = renderVoiceRange (outputAudio, startSample, numSamples, false);
    else
    {
        prepareStrings();

        // In pieces the strings take with each sounding key's own note apart.
        for (int done = 0; done < numSamples; done += SympatheticStrings::chunkSamples)
        {
            const int n = juce::jmin (SympatheticStrings::chunkSamples, numSamples - done);
            anyEnded = renderVoiceRange (outputAudio, startSample + done, n, true) || anyEnded;
            strings.process (outputAudio, startSample + done, n, damperLifts, level);
        }
    }

    if (anyEnded)
        releaseSingleInstancesIfAlone();
}

bool PointSynthesizer::renderVoiceRange (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples,
                                         bool keepOwnNotes)
{
    bool anyEnded = false;
    for (int i = 0; i < voicesInUse; ++i)
    {
        // Every voice is a VoicePoint (final): the calls need no table look-up.
        auto* voice = getPointVoice (i);
        if (! voice->isVoiceActive())
            continue;

        // A note whose string is lifted is that string's own sound: the string hears the rest.
        const int note = voice->getCurrentlyPlayingNote();
        const bool own = keepOwnNotes && ! voice->isReserved && juce::isPositiveAndBelow (note, 128)
                         && damperLifts[(size_t) note] > 0.0f;
        if (own)
            strings.beginNote (outputAudio, startSample, numSamples);
        voice->renderNextBlock (outputAudio, startSample, numSamples);
        if (own)
            strings.endNote (note, outputAudio, startSample, numSamples);

        anyEnded = voice->takePlayerEnded() || anyEnded;
    }
    return anyEnded;
}

double PointSynthesizer::stringFrequency (int key) const noexcept
{
    return tuning.current().frequency (key) * std::pow (2.0, settings.detuneCents.get() / 1200.0);
}

void PointSynthesizer::prepareStrings() noexcept
{
    // A string's damper is up while its key is down or the sostenuto pedal holds it, and as far
    // as a sustain pedal is down.
    float pedal = 0.0f;
    std::bitset<128> held;
    for (int channel = 1; channel <= 16; ++channel)
    {
        pedal = juce::jmax (pedal, sustainLift (channel));
        held |= sostenutoDampers[(size_t) channel];
    }

    for (int note = 0; note < 128; ++note)
        damperLifts[(size_t) note] = keyboardState.isNoteOnForChannels (0xffff, note) || held[(size_t) note]
                                             || note > highestDamperKey
                                         ? 1.0f
                                         : pedal;

    for (int note = SympatheticStrings::lowestNote; note <= SympatheticStrings::highestNote; ++note)
    {
        strings.tune (note, stringFrequency (note));
        strings.place (note, stringPlaces[(size_t) note].load (std::memory_order_relaxed));
    }
}

void PointSynthesizer::placeStrings()
{
    const auto shares = StringPlacement::measure (loading.getPlacedPoints());
    for (size_t note = 0; note < shares.size(); ++note)
        stringPlaces[note].store (shares[note], std::memory_order_relaxed);
}

void PointSynthesizer::renderNextBlock (juce::AudioBuffer<float>& outputAudio, const juce::MidiBuffer& inputMidi,
                                        int startSample, int numSamples)
{
    // A mapping load holds this lock; never wait for it here: the block stays silent instead,
    // and its pedals, wheel and key releases reach the next block that renders.
    bool rendering = false;
    {
        QUELLIN_CANNOT_WAIT;
        rendering = getRenderLock().tryEnter();
    }

    if (rendering)
    {
        tuning.acquire();
        letSurplusVoicesGo();
        output.replaySkipped ([this] (const juce::MidiMessage& m) { handleMidiEvent (m); });
        processBlock (outputAudio, inputMidi, startSample, numSamples);

        QUELLIN_CANNOT_WAIT;
        getRenderLock().exit();
    }
    else
    {
        output.skip (inputMidi, startSample, numSamples);
        advanceSampleClock (numSamples);
    }

    output.applyLevel (outputAudio, startSample, numSamples);
}

void PointSynthesizer::setLoadingProgress (float progress, bool notify)
{
    loading.setProgress (progress);

    if (onLoadingProgress)
        onLoadingProgress (progress);

    if (notify)
        sendChangeMessage();
}
