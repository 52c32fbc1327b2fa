#pragma once

#include "Enumerations.h"

#include <cstdlib>

/** The rule by which a layer picks the point for a note: the nearest point, one semitone weighing
    as much as ten velocity steps, among those at or above the note (preferAbove), at or below it
    (preferBelow, points above within a distance of 50 as fallback) or anywhere (nearest); ties keep
    the earlier point. One copy, for the instrument and for the tools that must predict it. */
namespace PointSearch
{
/** Index of the point found among `count` points, or -1. `positionOf (i)` gives point i's note
    and velocity (members `note`, `velocity`), `accept (i)` whether it may play now. Allocates
    nothing: the audio thread runs it. */
template <typename PositionOf, typename Accept>
int find (int count, int note, int velocity, NoteSearchMode mode, PositionOf positionOf, Accept accept) noexcept
{
    int primary = -1, fallback = -1;
    float primaryDistance = -1.0f, fallbackDistance = -1.0f;

    const auto offer = [] (int i, float d, int& best, float& bestDistance) noexcept
    {
        if (bestDistance < 0.0f || bestDistance > d)
        {
            best = i;
            bestDistance = d;
        }
    };

    for (int i = 0; i < count; ++i)
    {
        if (! accept (i))
            continue;

        const auto position = positionOf (i);
        const auto d = (float) (std::abs (velocity - position.velocity) + 10 * std::abs (note - position.note));

        switch (mode)
        {
            case NoteSearchMode::preferBelow:
                if (position.note <= note)
                    offer (i, d, primary, primaryDistance);
                else if (d <= 50.0f)
                    offer (i, d, fallback, fallbackDistance);
                break;

            case NoteSearchMode::preferAbove:
                if (position.note >= note)
                    offer (i, d, primary, primaryDistance);
                else
                    offer (i, d, fallback, fallbackDistance);
                break;

            case NoteSearchMode::nearest:
            default:
                offer (i, d, primary, primaryDistance);
                break;
        }
    }

    return primary >= 0 ? primary : fallback;
}
} // namespace PointSearch
