#pragma once

#include "model/SampleFrames.h"

/** Where a stretch of reads of a looping voice blends in the recording across the seam: nowhere, ahead of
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

/** What a stretch of reads takes from the recording: one channel or a pair, and for reads
    inside a loop's seam where their partners lie and how the blend weighs them. */
struct FrameSource
{
    const void* left = nullptr;  // frames of the source's width
    const void* right = nullptr; // null for a lone channel
    SeamPartner seamPartner;
    double blendFrames = 0.0, blendSpan = 1.0;
};

/** Interpolated reads at `count` positions into `outLeft` (and `outRight` for a pair), in the
    frames' own units: 16-bit frames as their integers, whose scale the caller takes into its
    gain (scaling by a power of two commutes with every rounding on the way). The caller
    guarantees every read, and every seam partner's, has both its frames in the data. */
using FrameReader = void (*) (const FrameSource& source, const double* positions, int count, float* outLeft,
                              float* outRight) noexcept;

/** The reader for one kind of stretch: AVX2 where the processor has it (unless not allowed,
    for tests of the others), else the build's own vector steps (SSE2, NEON or scalar). */
FrameReader frameReader (SampleWidth width, bool pair, SeamBlend seam, bool allowAvx2 = true) noexcept;

/** Which steps frameReader picks on this processor, for the benchmarks' reports. */
const char* frameReaderKind() noexcept;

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
