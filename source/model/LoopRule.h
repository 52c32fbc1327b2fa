#pragma once

/** Where a sampler point's loop may lie, judged once for the set's values, the player and the
    kit's check, so a loop the check passes is the loop the instrument plays. */
namespace LoopRule
{
/** A loop shorter than this many source frames has its start moved back. */
inline constexpr int shortestFrames = 1000;

/** A point loops only when its loop ends after it starts: a crossfade with no loop points leaves
    them equal, and such a point plays as with loops off. */
inline bool isLoop (float startSeconds, float endSeconds) noexcept
{
    return endSeconds > startSeconds;
}

/** Source frames of a loop, end exclusive. */
struct Span
{
    int start = 0, end = 0;
};

/** The loop played from positions `startAt` and `endAt` (source frames, any value) of the slice
    [regionStart, regionEnd): both held to the slice, the start moved back to make the loop at least
    shortestFrames long where the slice allows. Limited before they become frame counts, so a far
    position cannot overflow one. */
Span framesWithin (float startAt, float endAt, int regionStart, int regionEnd) noexcept;

enum class Fault
{
    none,
    outsideSlice,
    tooShort
};

/** What is wrong with a stored loop [start, end) of a slice [regionStart, regionEnd) whose
    recording holds `length` frames. */
Fault judge (double start, double end, double regionStart, double regionEnd, double length) noexcept;
} // namespace LoopRule
