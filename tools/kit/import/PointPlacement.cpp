#include "PointPlacement.h"

#include <algorithm>
#include <cstdlib>

namespace kit::import
{
SoundGrid emptyGrid()
{
    return SoundGrid (128, std::vector<int> (128, -1));
}

namespace
{
bool isEmpty (const std::vector<int>& column)
{
    for (int v = 1; v < 128; ++v)
        if (column[(size_t) v] >= 0)
            return false;
    return true;
}

bool sameSounds (const std::vector<int>& a, const std::vector<int>& b)
{
    for (int v = 1; v < 128; ++v)
        if (a[(size_t) v] != b[(size_t) v])
            return false;
    return true;
}

/** Velocities for one run [lo, hi] of one sound: both ends and enough between them that every
    velocity of the run lies at most nine steps from one, and plays within the tolerance of its
    source level from the nearest (the lower one on a tie, which the search lists first). Stored
    velocities stop at 126. */
std::vector<int> runVelocities (int sound, int lo, int hi, const VelocityError& error)
{
    const auto withinTolerance = [&] (int point, int played)
    { return ! error || error (sound, std::min (point, 126), played) <= velocityToleranceDb; };

    // Whether points at a and b serve every velocity between them.
    const auto serves = [&] (int a, int b)
    {
        for (int v = a; v <= b; ++v)
            if (! withinTolerance (v - a <= b - v ? a : b, v))
                return false;
        return true;
    };

    std::vector<int> out { lo };
    constexpr int step = 19;
    while (out.back() < hi)
    {
        const int from = out.back();
        int next = std::min (hi, from + step);
        while (next > from + 1 && ! serves (from, next))
            --next;
        out.push_back (next);
    }

    for (auto& v : out)
        v = std::min (v, 126);
    out.erase (std::unique (out.begin(), out.end()), out.end());
    return out;
}
} // namespace

std::vector<PlacedPoint> placePoints (const SoundGrid& grid, const VelocityError& error)
{
    std::vector<PlacedPoint> points;
    int lastPlaced = -1;

    for (int key = 127; key >= 0; --key)
    {
        const auto& column = grid[(size_t) key];
        if (isEmpty (column))
            continue;
        if (lastPlaced >= 0 && sameSounds (column, grid[(size_t) lastPlaced]))
            continue;

        int v = 1;
        while (v < 128)
        {
            const int sound = column[(size_t) v];
            int end = v;
            while (end + 1 < 128 && column[(size_t) end + 1] == sound)
                ++end;

            if (sound >= 0)
                for (const int velocity : runVelocities (sound, v, end, error))
                    points.push_back ({ key, velocity, sound });

            v = end + 1;
        }

        lastPlaced = key;
    }

    return points;
}

int searchPoints (const std::vector<PlacedPoint>& points, int note, int velocity)
{
    return searchLikeTheInstrument (points, note, velocity, [] (const PlacedPoint&) { return true; });
}
} // namespace kit::import
