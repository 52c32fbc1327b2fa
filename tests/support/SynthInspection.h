#pragma once

#include "engine/PointSynthesizer.h"

/** Read-only views of a synthesizer's voices for tests. */
namespace inspect
{
/** Players of layers with the trigger that have started and not finished, over all voices. */
int soundingPlayers (const PointSynthesizer& synth, SoundLayer::LayerTrigger trigger);

/** Players of layers with the trigger that wait for their start. */
int pendingPlayers (const PointSynthesizer& synth, SoundLayer::LayerTrigger trigger);

/** Index of the active note voice playing the note, or -1. */
int voicePlayingNote (const PointSynthesizer& synth, int note);

int activeNoteVoices (const PointSynthesizer& synth);
} // namespace inspect
