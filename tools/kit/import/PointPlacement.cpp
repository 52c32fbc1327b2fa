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

/** Velocities for one run [lo, hi] of equal sounds: both ends and enough between them that every
    velocity of the run lies at most nine steps from one. Stored velocities stop at 126. */
std::vector<int> runVelocities (int lo, int hi)
{
    std::vector<int> out;
    constexpr int step = 19;
    for (int v = lo; v < hi; v += step)
        out.push_back (v);
    out.push_back (hi);

    for (auto& v : out)
        v = std::min (v, 126);
    out.erase (std::unique (out.begin(), out.end()), out.end());
    return out;
}
} // namespace

std::vector<PlacedPoint> placePoints (const SoundGrid& grid)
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
                for (const int velocity : runVelocities (v, end))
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
