/*
 * Scans a synthesizer's voice list without changing it, counting players over all voices, pedal
 * ones included, and finding or counting active note voices, which come after the pedal voices.
 */
#include "SynthInspection.h"

namespace inspect
{
namespace
{
template <typename Predicate>
int countPlayers (const PointSynthesizer& synth, Predicate predicate)
{
    int count = 0;
    for (int i = 0; i < synth.getNumVoices(); ++i)
        for (auto& player : synth.getPointVoice (i)->getPlayers())
            if (predicate (*player))
                ++count;
    return count;
}
} // namespace

int soundingPlayers (const PointSynthesizer& synth, SoundLayer::LayerTrigger trigger)
{
    return countPlayers (synth, [trigger] (const SoundPlayer& p)
                         { return p.getTrigger() == trigger && p.isStarted && ! p.isFinished; });
}

int pendingPlayers (const PointSynthesizer& synth, SoundLayer::LayerTrigger trigger)
{
    // A player that finished without having started is counted neither here nor as sounding.
    return countPlayers (synth, [trigger] (const SoundPlayer& p)
                         { return p.getTrigger() == trigger && ! p.isStarted && ! p.isFinished; });
}

int voicePlayingNote (const PointSynthesizer& synth, int note)
{
    // The index counts from the front of the whole voice list, so it can go straight to
    // getPointVoice. With several voices on the note, the lowest index wins.
    for (int i = PointSynthesizer::numPedalVoices; i < synth.getNumVoices(); ++i)
        if (synth.getVoice (i)->isVoiceActive() && synth.getVoice (i)->getCurrentlyPlayingNote() == note)
            return i;
    return -1;
}

int activeNoteVoices (const PointSynthesizer& synth)
{
    int count = 0;
    for (int i = PointSynthesizer::numPedalVoices; i < synth.getNumVoices(); ++i)
        if (synth.getVoice (i)->isVoiceActive())
            ++count;
    return count;
}
} // namespace inspect
