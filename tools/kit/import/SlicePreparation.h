#pragma once

#include "SourceInstrument.h"

/** Turns one region into the audio of its monolith slice. */
namespace kit::import
{
/** The instrument moves a loop start back when a loop is shorter than this many source frames. */
constexpr int shortestLoopFrames = 1000;

/** How long a looped recording without a fade of its own plays before its loop. */
constexpr double sustainedSeconds = 8.0;

struct PreparedSlice
{
    juce::AudioBuffer<float> audio;
    bool looped = false;
    int loopStart = 0, loopEnd = 0; // frames of the slice, end exclusive
    int crossfade = 0;              // frames
};

/** The region's frames; a loop is repeated until it is long enough for the instrument, preceded by
    one more pass so that its crossfade reads loop material only, and followed by room for the
    crossfade. A looped region whose source fades carries that fade in its repetitions. */
PreparedSlice prepareSlice (const Region& region, const Recording& recording);
} // namespace kit::import
