/*
 * Binds the point's waveform and transpose to its tree node, with sine as the default waveform.
 */
#include "BasicSynthSoundPoint.h"

#include "MappingNumbers.h"

BasicSynthSoundPoint::BasicSynthSoundPoint (SoundLayer* owningLayer, juce::ValueTree soundNode)
    : SoundPoint (owningLayer, soundNode),
      waveform (soundNode, Ids::waveform, nullptr, sine),
      transpose (soundNode, MappingNumbers::transpose)
{
}
