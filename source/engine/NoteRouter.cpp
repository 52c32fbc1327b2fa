#include "NoteRouter.h"

#include "PedalModel.h"
#include "StringFeed.h"
#include "TuningExchange.h"
#include "VelocityCurve.h"
#include "model/InstrumentSettings.h"

NoteRouter::NoteRouter (Synthesizer& owner, VoiceContext& voiceContext, const InstrumentSettings& instrumentSettings,
                        const juce::ReferenceCountedArray<SoundLayer, juce::CriticalSection>& instrumentLayers,
                        const TuningExchange& tunings, const PedalModel& pedalModel)
    : synth (owner),
      context (voiceContext),
      settings (instrumentSettings),
      layers (instrumentLayers),
      tuning (tunings),
      pedals (pedalModel),
      appliedVoiceLimit (InstrumentSettings::defaultPolyphony)
{
    // A voice holds at most maxPlayers players, so no note needs more points than that; the audio
    // thread never grows these lists past what is reserved here.
    notePoints.reserve (VoicePoint::maxPlayers);
    singlePoint.reserve (1);
}

bool NoteRouter::acceptsChannel (int midiChannel) const noexcept
{
    const auto wanted = settings.midiChannel.get();
    return wanted == 0 || wanted == midiChannel;
}

void NoteRouter::createVoices()
{
    synth.clearVoices();

    for (int i = 0; i < numPedalVoices; ++i)
        synth.addVoice (new VoicePoint (context, true));

    for (int i = 0; i < maxNoteVoices; ++i)
        synth.addVoice (new VoicePoint (context, false));

    voicesInUse = numPedalVoices;

    synth.shouldStealNotes = true;
}

void NoteRouter::noteOn (int midiChannel, int midiNoteNumber, float velocity)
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
            startSingleInstance (*layer, midiChannel, midiNoteNumber, lookupNote, velocity);
            continue;
        }

        auto point = layer->findPoint (midiChannel, lookupNote, velocity);
        if (point == nullptr)
            continue;

        if (trigger == SoundLayer::noteOff || trigger == SoundLayer::noteOffNoSustain)
        {
            // Only the newest voice of a key keeps a pending release sound.
            for (auto* voice : synth.voices)
                if (voice->getCurrentlyPlayingNote() == midiNoteNumber && voice->isPlayingChannel (midiChannel))
                    static_cast<VoicePoint*> (voice)->cancelPendingPlayersOf (layer);
        }

        if (notePoints.size() < notePoints.capacity())
            notePoints.push_back (std::move (point));
    }

    if (! notePoints.empty())
    {
        auto* voice = findFreeVoice (notePoints.front().get(), midiChannel, midiNoteNumber, synth.shouldStealNotes);
        startVoice (static_cast<VoicePoint*> (voice), notePoints, midiChannel, midiNoteNumber, velocity);
    }

    notePoints.clear();
}

void NoteRouter::startSingleInstance (SoundLayer& layer, int midiChannel, int midiNoteNumber, int lookupNote,
                                      float velocity)
{
    bool instanceSounding = false;
    for (auto* voice : synth.voices)
        instanceSounding = instanceSounding || static_cast<VoicePoint*> (voice)->holdsUnreleasedPlayerOf (&layer);

    if (instanceSounding)
        return;

    if (auto point = layer.findPoint (midiChannel, lookupNote, velocity))
    {
        singlePoint.clear();
        singlePoint.push_back (point);
        auto* voice = findFreeVoice (point.get(), midiChannel, midiNoteNumber, synth.shouldStealNotes);
        startVoice (static_cast<VoicePoint*> (voice), singlePoint, midiChannel, midiNoteNumber, velocity);
        singlePoint.clear();
    }
}

void NoteRouter::startVoice (VoicePoint* voice, const std::vector<SoundPoint::Ptr>& points, int midiChannel,
                             int midiNoteNumber, float velocity)
{
    if (voice == nullptr || points.empty())
        return;

    const bool validChannel = midiChannel >= 1 && midiChannel <= 16;
    const int wheel = validChannel ? synth.lastPitchWheelValues[midiChannel - 1] : 8192;

    VoicePoint::NoteStart start;
    start.note = midiNoteNumber;
    start.midiChannel = midiChannel;
    start.order = ++noteOnCounter;
    start.sustained = validChannel && synth.sustainPedalsDown[(size_t) midiChannel];
    // The soft pedal colours the notes struck while it is down, for as long as they sound.
    start.softDepth = validChannel ? pedals.softDepth (midiChannel) : 0.0f;
    start.sampleRate = synth.sampleRate > 0.0 ? synth.sampleRate : voice->getSampleRate();
    start.undamped = ! pedals.hasDamper (midiNoteNumber);
    voice->begin (start);

    for (auto& point : points)
        voice->startNote (midiNoteNumber, velocity, point.get(), wheel);
}

int NoteRouter::noteVoiceLimit() const noexcept
{
    return juce::jlimit (1, maxNoteVoices, settings.polyphony.get());
}

int NoteRouter::countNoteVoices (bool leaving) const noexcept
{
    int count = 0;
    for (auto* voice : synth.voices)
        if (! static_cast<const VoicePoint*> (voice)->isReserved && voice->isVoiceActive()
            && (leaving || ! voice->isLeaving()))
            ++count;
    return count;
}

SynthesizerVoice* NoteRouter::findFreeVoice (SoundPoint* sound, int midiChannel, int midiNoteNumber,
                                             bool stealIfNoneAvailable)
{
    // Voices still fading out for a lowered polyphony count: a note arriving meanwhile takes one
    // of them (they are held by nothing, so stolen first) rather than a note that still sounds.
    if (countNoteVoices (true) < noteVoiceLimit())
        for (int i = 0; i < synth.voices.size(); ++i)
            if (auto* voice = synth.voices[i]; ! voice->isVoiceActive() && voice->canPlaySound (sound))
            {
                voicesInUse = juce::jmax (voicesInUse, i + 1);
                return voice;
            }

    return stealIfNoneAvailable ? synth.findVoiceToSteal (sound, midiChannel, midiNoteNumber) : nullptr;
}

void NoteRouter::letSurplusVoicesGo()
{
    const int limit = noteVoiceLimit();
    if (limit >= appliedVoiceLimit)
    {
        appliedVoiceLimit = limit; // raising it only lets more notes start
        return;
    }

    appliedVoiceLimit = limit;

    for (int sounding = countNoteVoices (false); sounding > limit; --sounding)
    {
        auto* voice = synth.findVoiceToLetGo();
        if (voice == nullptr)
            break; // single-instance sounds are never stolen, nor let go

        voice->leave();
        voice->stopNote (1.0f, false);
    }
}

void NoteRouter::releaseSingleInstancesIfAlone()
{
    for (auto* voice : synth.voices)
        if (voice->isVoiceActive() && static_cast<VoicePoint*> (voice)->holdsPlayerOtherThanSingleInstance())
            return;

    for (auto* v : synth.voices)
    {
        auto* voice = static_cast<VoicePoint*> (v);
        if (voice->isVoiceActive())
            voice->releaseNote (voice->getCurrentlyPlayingNote(), true, false);
    }
}

bool NoteRouter::renderVoices (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples,
                               StringFeed* strings)
{
    bool anyEnded = false;
    for (int i = 0; i < voicesInUse; ++i)
    {
        // Every voice is a VoicePoint (final): the calls need no table look-up.
        auto* voice = getVoice (i);
        if (! voice->isVoiceActive())
            continue;

        // A note whose string is lifted is that string's own sound: the string hears the rest.
        const int note = voice->getCurrentlyPlayingNote();
        const bool own = strings != nullptr && ! voice->isReserved && strings->isLifted (note);
        if (own)
            strings->beginNote (outputAudio, startSample, numSamples);
        voice->renderNextBlock (outputAudio, startSample, numSamples);
        if (own)
            strings->endNote (note, outputAudio, startSample, numSamples);

        anyEnded = voice->takePlayerEnded() || anyEnded;
    }
    return anyEnded;
}
