#include "PointSynthesizer.h"

int PointSynthesizer::noteVoiceLimit() const noexcept
{
    return juce::jlimit (1, maxNoteVoices, settings.polyphony.get());
}

int PointSynthesizer::countNoteVoices (bool leaving) const noexcept
{
    int count = 0;
    for (auto* voice : voices)
        if (! static_cast<const VoicePoint*> (voice)->isReserved && voice->isVoiceActive()
            && (leaving || ! voice->isLeaving()))
            ++count;
    return count;
}

SynthesizerVoice* PointSynthesizer::findFreeVoice (SoundPoint* sound, int midiChannel, int midiNoteNumber,
                                                   bool stealIfNoneAvailable)
{
    // Voices still fading out for a lowered polyphony count: a note arriving meanwhile takes one
    // of them (they are held by nothing, so stolen first) rather than a note that still sounds.
    if (countNoteVoices (true) < noteVoiceLimit())
        for (int i = 0; i < voices.size(); ++i)
            if (auto* voice = voices[i]; ! voice->isVoiceActive() && voice->canPlaySound (sound))
            {
                voicesInUse = juce::jmax (voicesInUse, i + 1);
                return voice;
            }

    return stealIfNoneAvailable ? findVoiceToSteal (sound, midiChannel, midiNoteNumber) : nullptr;
}

void PointSynthesizer::letSurplusVoicesGo()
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
        auto* voice = findVoiceToLetGo();
        if (voice == nullptr)
            break; // single-instance sounds are never stolen, nor let go

        voice->leave();
        voice->stopNote (1.0f, false);
    }
}
