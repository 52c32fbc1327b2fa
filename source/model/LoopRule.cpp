/*
 * Fits a loop to its slice for playing, and judges a stored one without changing it.
 */
#include "LoopRule.h"

namespace LoopRule
{
namespace
{
int within (float at, int lowest, int highest) noexcept
{
    // The negated test sends NaN to the lowest value; both limits apply before the cast, which is
    // undefined beyond int's range.
    return ! ((double) at >= lowest) ? lowest : (double) at >= highest ? highest : (int) at;
}
} // namespace

Span framesWithin (float startAt, float endAt, int regionStart, int regionEnd) noexcept
{
    const int s = regionStart;
    const int end = within (endAt, s, regionEnd > s ? regionEnd : s);
    // With a region of 0 to 5000, an end of 3000 and a start of 2500, the start moves back to
    // 2000.
    const int latestStart = (int) ((float) end - (float) shortestFrames);
    return { within (startAt, s, latestStart > s ? latestStart : s), end };
}

Fault judge (double start, double end, double regionStart, double regionEnd, double length) noexcept
{
    if (start < regionStart || end > regionEnd || end > length)
        return Fault::outsideSlice;
    return end - start < shortestFrames ? Fault::tooShort : Fault::none;
}
} // namespace LoopRule
