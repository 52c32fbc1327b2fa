#pragma once

#include "Enumerations.h"

#include <cstdlib>

/** How a layer finds the point for a note: a semitone weighs ten velocity steps. "Prefer above"
    takes the nearest point at or above the note, else the nearest below; "prefer below" the
    nearest at or below, else one above within 50; "nearest" looks both ways. The layers search
    with it on the audio thread (no allocation), and the tools that place points for it use the
    same rule. */
namespace NoteSearch
{
/** The index of the point found among `count` candidates, or -1. `position (i)` gives candidate
    i's note and velocity (0..127) as a pair; `accept (i)` tells whether it may be found at all. */
template <typename Position, typename Accept>
int find (int count, int note, int velocity, NoteSearchMode mode, Position position, Accept accept)
{
    // Distances in 64 bits: a mapping read by the check tool may place a point anywhere an int reaches.
    int primary = -1, fallback = -1;
    long long primaryDistance = -1, fallbackDistance = -1;
    const auto offer = [] (int index, long long d, int& best, long long& bestDistance)
    {
        if (bestDistance < 0 || bestDistance > d)
            best = index, bestDistance = d;
    };

    for (int i = 0; i < count; ++i)
    {
        if (! accept (i))
            continue;

        const auto [pointNote, pointVelocity] = position (i);
        const long long d = std::abs ((long long) velocity - pointVelocity) + 10 * std::abs ((long long) note - pointNote);

        switch (mode)
        {
            case NoteSearchMode::preferBelow:
                if (pointNote <= note)
                    offer (i, d, primary, primaryDistance);
                else if (d <= 50)
                    offer (i, d, fallback, fallbackDistance);
                break;

            case NoteSearchMode::preferAbove:
                if (pointNote >= note)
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
} // namespace NoteSearch
