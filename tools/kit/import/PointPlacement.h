#pragma once

#include <cstdlib>
#include <vector>

/** Places points so that the instrument's point search (nearest point at or above the played
    note, one semitone weighing ten velocity steps) finds, for every key and velocity, the sound
    a source assigns there. */
namespace kit::import
{
/** sounds[key][velocity]: the sound for key 0..127 and velocity 0..127, -1 where the source has none. */
using SoundGrid = std::vector<std::vector<int>>;

SoundGrid emptyGrid();

struct PlacedPoint
{
    int note;
    int velocity; // 0..126
    int sound;
};

/** Points, highest note first. A key whose sounds equal those of the next placed key above
    needs no points of its own; every velocity run gets points close enough (at most nine steps)
    that no point a semitone away can be nearer. */
std::vector<PlacedPoint> placePoints (const SoundGrid& grid);

/** The instrument's search over any points with a note and a velocity: the index of the nearest
    point at or above the note (else the nearest below), a semitone weighing ten velocity steps,
    among those the filter accepts; -1 when there is none. */
template <typename Point, typename Accept>
int searchLikeTheInstrument (const std::vector<Point>& points, int note, int velocity, Accept accept)
{
    int primary = -1, fallback = -1, bestPrimary = -1, bestFallback = -1;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto& p = points[i];
        if (! accept (p))
            continue;
        const int d = std::abs (velocity - p.velocity) + 10 * std::abs (note - p.note);
        if (p.note >= note)
        {
            if (bestPrimary < 0 || bestPrimary > d)
                bestPrimary = d, primary = (int) i;
        }
        else if (bestFallback < 0 || bestFallback > d)
        {
            bestFallback = d, fallback = (int) i;
        }
    }
    return primary >= 0 ? primary : fallback;
}

/** The instrument's search over placed points, for tests and checks: the index of the point
    found for the note and velocity 1..127, or -1. */
int searchPoints (const std::vector<PlacedPoint>& points, int note, int velocity);
} // namespace kit::import
