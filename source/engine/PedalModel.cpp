#include "PedalModel.h"

#include "NoteRouter.h"
#include "model/InstrumentSettings.h"
#include "model/MappingNumbers.h"

PedalModel::PedalModel (Synthesizer& owner, const InstrumentSettings& instrumentSettings,
                        const juce::ReferenceCountedArray<SoundLayer, juce::CriticalSection>& instrumentLayers,
                        NoteRouter& noteRouter)
    : synth (owner),
      settings (instrumentSettings),
      layers (instrumentLayers),
      router (noteRouter)
{
    pedalPoints.reserve (VoicePoint::maxPlayers);
}

void PedalModel::readDampers (const juce::ValueTree& mapping)
{
    highestDamperKey = MappingNumbers::wholeReading (MappingNumbers::highestDamperKey,
                                                     mapping.getPropertyPointer (Ids::highestDamperKey));
}

void PedalModel::liftDampers (SympatheticStrings::DamperLifts& lifts) const noexcept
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
        lifts[(size_t) note] = keys.isNoteOnForChannels (0xffff, note) || held[(size_t) note] || note > highestDamperKey
                                   ? 1.0f
                                   : pedal;
}

void PedalModel::keyUp (int midiChannel, int midiNoteNumber, bool allowTailOff)
{
    // Not filtered by "midichannel": only voices the channel started can match, and a channel
    // setting changed while a key is held must not keep its note sounding for ever.
    const bool pedalDown = midiChannel >= 1 && midiChannel <= 16 && synth.sustainPedalsDown[(size_t) midiChannel];

    for (auto* v : synth.voices)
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

void PedalModel::sustain (int midiChannel, bool isDown)
{
    // A press on a filtered channel is ignored; a release always pairs with an accepted press
    // (the channel's bit), even when "midichannel" changed in between.
    if (midiChannel < 1 || midiChannel > 16 || (isDown && ! router.acceptsChannel (midiChannel)))
        return;

    const auto bit = (size_t) midiChannel;

    if (isDown)
    {
        if (synth.sustainPedalsDown[bit])
            return;

        synth.sustainPedalsDown.set (bit);
        sustainDepths[bit] = 1.0f;

        for (auto* voice : synth.voices)
            if (voice->isPlayingChannel (midiChannel) && voice->isKeyDown())
                voice->setSustainPedalDown (true);

        playPedalLayers (SoundLayer::sustainOn, pedalDownVoiceIndex, midiChannel);
        router.getVoice (pedalUpVoiceIndex)->stopNote (1.0f, false);
        return;
    }

    if (! synth.sustainPedalsDown[bit])
        return;

    for (auto* v : synth.voices)
    {
        auto* voice = static_cast<VoicePoint*> (v);
        if (! voice->isPlayingChannel (midiChannel))
            continue;

        voice->setSustainPedalDown (false);

        const auto note = voice->getCurrentlyPlayingNote();
        const bool keyHeld = juce::isPositiveAndBelow (note, 128) && keys.isNoteOn (midiChannel, note);

        if (! keyHeld && ! voice->isKeyDown() && ! voice->isSostenutoPedalDown())
        {
            voice->setNoteOnFadeSpeed (1.0f); // what the pedal held or slowed fades as released
            voice->releaseNote (note, true, true);
        }
    }

    playPedalLayers (SoundLayer::sustainOff, pedalUpVoiceIndex, midiChannel);
    synth.sustainPedalsDown.reset (bit);
    sustainDepths[bit] = 0.0f;
}

bool PedalModel::controller (int midiChannel, int controllerNumber, int controllerValue)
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
            depth = travel.read (controllerValue, synth.getSampleClock(), synth.sampleRate);
            pedalSoundLevel = travel.soundLevel();
        }

        sustainDepth (midiChannel, depth);
        pedalSoundLevel = 1.0f;
        return true; // the voices ignore controllers
    }

    return false;
}

void PedalModel::sustainDepth (int midiChannel, float depth)
{
    if (midiChannel < 1 || midiChannel > 16)
        return;

    const auto bit = (size_t) midiChannel;

    if (! (depth > 0.0f))
    {
        sustain (midiChannel, false);
        return;
    }

    if (! synth.sustainPedalsDown[bit])
    {
        if (! router.acceptsChannel (midiChannel))
            return;

        sustain (midiChannel, true);
        catchFadingNotes (midiChannel);
    }

    sustainDepths[bit] = juce::jmin (depth, 1.0f);
    dampKeyUpNotes (midiChannel);
}

void PedalModel::catchFadingNotes (int midiChannel)
{
    for (auto* v : synth.voices)
    {
        auto* voice = static_cast<VoicePoint*> (v);
        if (! voice->isReserved && voice->getPlayingChannel() == midiChannel && voice->isPlayingButReleased())
            voice->setSustainPedalDown (true);
    }
}

void PedalModel::dampKeyUpNotes (int midiChannel)
{
    for (auto* v : synth.voices)
    {
        auto* voice = static_cast<VoicePoint*> (v);
        if (! voice->isReserved && voice->isVoiceActive() && voice->getPlayingChannel() == midiChannel
            && voice->isSustainPedalDown() && ! voice->isKeyDown() && ! voice->isSostenutoPedalDown())
            dampKeyUpNote (*voice, midiChannel);
    }
}

void PedalModel::dampKeyUpNote (VoicePoint& voice, int midiChannel)
{
    const auto depth = sustainDepths[(size_t) midiChannel];

    // Fully down holds: a note not yet fading keeps its envelope running as under a switch pedal,
    // one already fading (caught, or slowed by half pedalling) stays at its level.
    if (depth >= 1.0f)
        voice.setNoteOnFadeSpeed (0.0f);
    else
        voice.dampNoteOn (depth);
}

void PedalModel::allNotesOff (int midiChannel)
{
    if (midiChannel >= 1 && midiChannel <= 16)
        sustainDepths[(size_t) midiChannel] = 0.0f;
    else
        sustainDepths.fill (0.0f);
}

float PedalModel::sustainLift (int midiChannel) const noexcept
{
    return synth.sustainPedalsDown[(size_t) midiChannel] ? sustainDepths[(size_t) midiChannel] : 0.0f;
}

void PedalModel::sostenuto (int midiChannel, bool isDown)
{
    if (midiChannel < 1 || midiChannel > 16 || (isDown && ! router.acceptsChannel (midiChannel)))
        return;

    // The dampers it holds up: those of the keys down now, whether or not they sound.
    auto& held = sostenutoDampers[(size_t) midiChannel];
    held.reset();
    for (int note = 0; isDown && note < 128; ++note)
        if (keys.isNoteOn (midiChannel, note))
            held.set ((size_t) note);

    for (auto* v : synth.voices)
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
        if (! voice->isKeyDown() && ! voice->isSustainPedalDown() && ! synth.sustainPedalsDown[(size_t) midiChannel])
            voice->releaseNote (voice->getCurrentlyPlayingNote(), true, true);
        else if (! voice->isKeyDown() && synth.sustainPedalsDown[(size_t) midiChannel]
                 && PedalReading::modeOf (settings.pedalMode.get()) != PedalMode::switched)
        {
            voice->setSustainPedalDown (true); // now only the sustain pedal holds it, as far as it is down
            dampKeyUpNote (*voice, midiChannel);
        }
    }
}

void PedalModel::playPedalLayers (SoundLayer::LayerTrigger trigger, int voiceIndex, int midiChannel)
{
    for (auto* layer : layers)
    {
        if (layer->trigger.get() != trigger || layer->points.isEmpty())
            continue;

        pedalPoints.clear();
        for (auto* point : layer->points)
            if (pedalPoints.size() < pedalPoints.capacity())
                pedalPoints.push_back (point);

        router.getVoice (voiceIndex)->setSoundLevel (pedalSoundLevel);
        router.startVoice (router.getVoice (voiceIndex), pedalPoints, midiChannel, 0, 1.0f);
        pedalPoints.clear();
    }
}
