#pragma once

#include "model/SampleFrames.h"

/** Where a run of a looping voice blends in the recording across the seam: nowhere, ahead of
    the loop's end (moving forward) or past the loop's start (moving backward). */
enum class SeamBlend
{
    none,
    ahead,
    behind
};

/** Where a read near the seam finds its partner: at `base + sign * d`, d being the read's
    distance from the seam's edge. A plain loop reads as far from the loop's other end, a
    ping-pong loop the mirror image beyond the same end. Every path that blends across a seam
    takes the partner and the weight from here. */
struct SeamPartner
{
    double edge = 0.0, base = 0.0, sign = 1.0;

    static SeamPartner of (SeamBlend seam, double loopStart, double loopEnd, bool pingPong) noexcept
    {
        if (seam == SeamBlend::ahead)
            return { loopEnd, pingPong ? loopEnd : loopStart, pingPong ? 1.0 : -1.0 };
        return { loopStart, pingPong ? loopStart : loopEnd, pingPong ? -1.0 : 1.0 };
    }

    /** How far the read at p is from the edge, on the side the blend covers. */
    double distance (SeamBlend seam, double p) const noexcept { return seam == SeamBlend::ahead ? edge - p : p - edge; }

    double partner (double d) const noexcept { return base + sign * d; }

    /** The partner's share at p, rising over `blendFrames` toward the edge (span: the frames,
        at least 1); outside the blend it takes one side instead of extrapolating. */
    static float weight (SeamBlend seam, double p, double d, double edge, double blendFrames, double span) noexcept
    {
        const double w = seam == SeamBlend::ahead ? (p - (edge - blendFrames)) / span : 1.0 - d / span;
        return (float) (w < 0.0 ? 0.0 : (w > 1.0 ? 1.0 : w));
    }
};

/** One stretch of a sampler voice over which only the read position, the envelope's straight
    segment, the note's fade-in and a seam blend change: everything else is fixed for the run,
    so the loop has no branch that cannot change inside it. The caller guarantees every read
    (and every seam partner's read) has both its frames in the data. */
struct SampleRun
{
    const void* left = nullptr;  // frames of the source's width
    const void* right = nullptr; // unused for a mono source
    float* outLeft = nullptr;
    float* outRight = nullptr; // unused for mono output

    double position = 0.0, ratio = 0.0; // source frames, and frames per output sample
    float gain = 0.0f;                  // the voice's gain, not smoothing during the run
    float velocityLeft = 1.0f, velocityRight = 1.0f;
    float level = 0.0f, levelStep = 0.0f; // envelope: the last value, and its change per sample
    float fadeIn = 1.0f;

    // Seam blend, as the per-sample path weighs it.
    SeamPartner seamPartner;
    double blendFrames = 0.0, blendSpan = 1.0;
};

/** Renders `count` samples of a run, adding into its outputs from their first sample, and
    leaves position, level and fade-in where the per-sample path would have left them. */
using SampleRunRenderer = void (*) (SampleRun& run, int count) noexcept;

/** The renderer for one kind of run. One that fades in renders exactly as one that does not once
    the fade has reached 1, so a run may keep it. */
SampleRunRenderer sampleRunRenderer (SampleWidth width, bool stereoSource, bool stereoOutput, bool fadingIn,
                                     SeamBlend seam) noexcept;

/** One linearly interpolated read at x (0 <= x, both frames inside the data). A 16-bit source
    interpolates its integers and scales the result: the same float, bit for bit, as
    interpolating their float values, since the scale is a power of two. */
inline float interpolateAt (const float* data, double x) noexcept
{
    // A 64-bit index truncates like an int for every in-range position, and saves the sign
    // extension before addressing.
    const auto i = (std::int64_t) x;
    const auto f = (float) (x - (double) i);
    return data[i] + f * (data[i + 1] - data[i]);
}

/** The 16-bit read in the frames' own units (before the scale). */
inline float interpolateUnitsAt (const std::int16_t* data, double x) noexcept
{
    const auto i = (std::int64_t) x;
    const auto f = (float) (x - (double) i);
    const int a = data[i], b = data[i + 1];
    return (float) a + f * (float) (b - a);
}

inline float interpolateAt (const std::int16_t* data, double x) noexcept
{
    return interpolateUnitsAt (data, x) * int16Scale;
}
