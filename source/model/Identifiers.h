#pragma once

#include "JuceHeaders.h"

/** Node types and property names of the instrument tree. */
namespace Ids
{
#define QUELLIN_ID(name) inline const juce::Identifier name { #name };
#define QUELLIN_ID_TEXT(name, text) inline const juce::Identifier name { text };

// node types
QUELLIN_ID (preset)
QUELLIN_ID (settings)
QUELLIN_ID (layer)
QUELLIN_ID (sounds)
QUELLIN_ID (point)

// point node
QUELLIN_ID (noteVel)
QUELLIN_ID (displayColour)
QUELLIN_ID (displayRadius)

// layer node
QUELLIN_ID (layername)
QUELLIN_ID (visible)
QUELLIN_ID (trigger)
QUELLIN_ID (gain)
QUELLIN_ID (col)

// sound nodes
QUELLIN_ID (type)
QUELLIN_ID (shouldRepitch)
QUELLIN_ID (shouldUseVelocity)
QUELLIN_ID (detuneCents)
QUELLIN_ID (maxNoteOnLength)
QUELLIN_ID (heldDecayDbPerSecond)
// the point's low-pass (absent: none) and its envelope
QUELLIN_ID (filterType)
QUELLIN_ID (filterCutoff)
QUELLIN_ID (filterResonance)
QUELLIN_ID (filterKeyTrack)
QUELLIN_ID (filterKeyCenter)
QUELLIN_ID (filterVelocityTrack)
QUELLIN_ID (filterEnvelopeDepth)
QUELLIN_ID (filterEnvelopeDelay)
QUELLIN_ID (filterEnvelopeAttack)
QUELLIN_ID (filterEnvelopeHold)
QUELLIN_ID (filterEnvelopeDecay)
QUELLIN_ID (filterEnvelopeSustain)
QUELLIN_ID (filterEnvelopeRelease)
QUELLIN_ID (attack)
QUELLIN_ID (decay)
QUELLIN_ID (sustain)
QUELLIN_ID (release)
QUELLIN_ID (hold)
QUELLIN_ID (ownEnvelope)
QUELLIN_ID (ownLoop)
// the keys an imported point's source plays its recording on (read by the set check only)
QUELLIN_ID (sourceLowKey)
QUELLIN_ID (sourceHighKey)
QUELLIN_ID (path)
QUELLIN_ID (sourceSampleRate)
QUELLIN_ID (usingMonolith)
QUELLIN_ID (rootMidiNote)
QUELLIN_ID (rootMidiVelocity)
QUELLIN_ID (maxSampleLengthSeconds)
QUELLIN_ID (monolithStartSample)
QUELLIN_ID (monolithEndSample)
// the RMS level (the loudest channel's) over the monolith range, measured when the set was written
QUELLIN_ID (rmsLevel)
QUELLIN_ID (startSample)
QUELLIN_ID (endSample)
QUELLIN_ID (loopCrossfadeSeconds)
QUELLIN_ID (loopStart)
QUELLIN_ID (loopEnd)
QUELLIN_ID (loopMode)
QUELLIN_ID (waveform)
QUELLIN_ID (transpose)
QUELLIN_ID (expanded)
QUELLIN_ID (multiType)

// preset node
QUELLIN_ID (name)
QUELLIN_ID (monolithpath)
QUELLIN_ID (relativepath)
QUELLIN_ID (hidden)
// mapping root: keys above this one have no dampers
QUELLIN_ID (highestDamperKey)
// mapping root: which channels are which microphone (see MicrophonePairs)
QUELLIN_ID (microphones)
QUELLIN_ID (pair)
QUELLIN_ID (left)
QUELLIN_ID (right)

// settings node
QUELLIN_ID (notesearchmode)
QUELLIN_ID (toneshift)
QUELLIN_ID (useGlobalADSR)
QUELLIN_ID (forwardcompressvoices)
QUELLIN_ID (reversecompressvoices)
QUELLIN_ID (velsens)
QUELLIN_ID (outputvol)
QUELLIN_ID (detunecents)
QUELLIN_ID (midichannel)
QUELLIN_ID (pitchbendrange)
QUELLIN_ID (sampleoffset)
QUELLIN_ID (reversesamplers)
QUELLIN_ID (reversesamplelength)
QUELLIN_ID (reversesamplelengthbpm)
QUELLIN_ID (pedalmode)
QUELLIN_ID (softpedal)
QUELLIN_ID (resonance)
QUELLIN_ID (velocitycurve)
QUELLIN_ID (polyphony)
QUELLIN_ID (loadedmapping)
QUELLIN_ID (globalADSR)

// settings node: the tuning (parameters, then the Scala files' paths and texts)
QUELLIN_ID (referencepitch)
QUELLIN_ID (temperament)
QUELLIN_ID (temperamentkey)
QUELLIN_ID (stretch)
QUELLIN_ID (scalafile)
QUELLIN_ID (scala)
QUELLIN_ID (keymapfile)
QUELLIN_ID (keymap)

// settings node: parameters that have no cached copy here (the others are listed above)
QUELLIN_ID (hammervol)
QUELLIN_ID (pedalvol)
QUELLIN_ID (noisevol)
QUELLIN_ID (notevol)
QUELLIN_ID (forwardcompressamount)
QUELLIN_ID (reversecompressamount)
QUELLIN_ID (loop)

#undef QUELLIN_ID
#undef QUELLIN_ID_TEXT
} // namespace Ids

/** Sound node "type" texts. */
namespace SoundTypes
{
inline const juce::String sampler { "sampler" };
inline const juce::String basicSynth { "basic-synth" };
inline const juce::String multi { "multi" };
} // namespace SoundTypes
