#pragma once

#include "SourceInstrument.h"
#include "engine/SamplerSoundPlayer.h"
#include "kit/SampleSetWriter.h"
#include "model/LoopRule.h"

/** Turns one region into its monolith slice: the recording's frames as they are, a loop kept as a
    loop. */
namespace kit::import
{
/** The instrument moves a loop start back when a loop is shorter than this many source frames. */
constexpr int shortestLoopFrames = LoopRule::shortestFrames;

struct SlicePlan
{
    int start = 0, end = 0; // frames of the recording
    bool looped = false;
    int loopStart = 0, period = 0; // frames of the recording
    int repeats = 1;               // the loop, written this many times so it is long enough
    int guard = guardFrames;       // frames after the loop's end, continuing it
    int length() const { return looped ? loopStart - start + period * repeats + guard : end - start; }

    // Slice frames of the loop, end exclusive.
    int sliceLoopStart() const { return loopStart - start; }
    int sliceLoopEnd() const { return loopStart - start + period * repeats; }

    /** Frames after the loop's end that continue it, so that reading across the seam interpolates
        into the loop's start; a crossfade's length when longer, as the instrument holds a
        crossfade to the frames that follow the loop. */
    static constexpr int guardFrames = 2;
};

/** The frames the region plays: up to its loop's end when it loops (repeated to the instrument's
    shortest loop when shorter), else its start to end. */
SlicePlan planSlice (const Region& region, const Recording& recording);

/** The planned frames of the recording's audio, in `channels` channels as the monolith holds them
    (a mono recording feeds every channel). */
juce::AudioBuffer<float> sliceAudio (const SlicePlan& plan, const juce::AudioBuffer<float>& audio, int channels);
} // namespace kit::import
