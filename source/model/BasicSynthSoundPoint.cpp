#include "BasicSynthSoundPoint.h"

#include "engine/PointSynthesizer.h"

BasicSynthSoundPoint::BasicSynthSoundPoint (SoundLayer* owningLayer, juce::ValueTree soundNode)
    : SoundPoint (owningLayer, soundNode),
      waveform (soundNode, Ids::waveform, nullptr, sine),
      transpose (soundNode, Ids::transpose, nullptr, 0)
{
}

void BasicSynthSoundPoint::createPlayers (VoicePoint& voice, float, PlayerSink& out)
{
    out.take (voice.synth.playerPool.acquire<BasicSynthSoundPlayer> (*this, voice));
}
