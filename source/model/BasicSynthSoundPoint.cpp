/*
 * Binds the waveform and transposition to the sound node, with sine and 0 as defaults.
 */
#include "BasicSynthSoundPoint.h"

BasicSynthSoundPoint::BasicSynthSoundPoint (SoundLayer* owningLayer, juce::ValueTree soundNode)
    : SoundPoint (owningLayer, soundNode),
      waveform (soundNode, Ids::waveform, nullptr, sine),
      transpose (soundNode, Ids::transpose, nullptr, 0)
{
}
