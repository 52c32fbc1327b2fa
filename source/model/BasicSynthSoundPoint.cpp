#include "BasicSynthSoundPoint.h"

#include "engine/BasicSynthSoundPlayer.h"

BasicSynthSoundPoint::BasicSynthSoundPoint (SoundLayer* owningLayer, juce::ValueTree soundNode)
    : SoundPoint (owningLayer, soundNode),
      waveform (soundNode, Ids::waveform, nullptr, sine),
      transpose (soundNode, Ids::transpose, nullptr, 0)
{
}

void BasicSynthSoundPoint::createPlayers (VoicePoint& voice, float, PlayerArray& out)
{
    out.push_back (new BasicSynthSoundPlayer (*this, voice));
}
