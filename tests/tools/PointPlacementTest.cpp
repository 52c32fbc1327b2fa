/*
 * Checks that points placed from a grid of sounds by key and velocity lead back to those sounds.
 * `placePoints` turns the grid into points and `searchPoints` looks up a key and velocity in them.
 * The first test compares the two over 200 random layouts, the second looks at where the points of
 * one simple split land.
 */
#include "kit/import/PointPlacement.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using kit::import::emptyGrid;
using kit::import::placePoints;
using kit::import::searchPoints;

/** Random piano-like layouts: key splits of 1 to 8 keys, 1 to 5 velocity layers per split with
    their own boundaries, some gaps; the search must find each cell's sound. */
TEST (PointPlacement, TheSearchFindsEveryAssignedSound)
{
    // The fixed seed repeats the same layouts on each run, so the layout number in a failure
    // message can be found again.
    std::mt19937 random (13);
    for (int layout = 0; layout < 200; ++layout)
    {
        auto grid = emptyGrid();
        int sound = 0;
        for (int key = std::uniform_int_distribution<int> (0, 30) (random); key < 128;)
        {
            const int width = std::uniform_int_distribution<int> (1, 8) (random);
            const bool gap = std::uniform_int_distribution<int> (0, 9) (random) == 0;
            std::vector<int> bounds { 0 };
            const int layers = std::uniform_int_distribution<int> (1, 5) (random);
            for (int l = 1; l < layers; ++l)
                bounds.push_back (std::uniform_int_distribution<int> (1, 125) (random));
            // Layer l covers bounds[l] + 1 to bounds[l + 1]: 0, 40, 90, 127 gives 1..40, 41..90
            // and 91..127. Two equal bounds give an empty layer, whose number stays unused.
            std::sort (bounds.begin(), bounds.end());
            bounds.push_back (127);

            for (int k = key; k < std::min (128, key + width); ++k)
                for (size_t l = 0; ! gap && l + 1 < bounds.size(); ++l)
                    for (int v = bounds[l] + 1; v <= bounds[l + 1]; ++v)
                        grid[(size_t) k][(size_t) v] = sound + (int) l;
            // Advances for gaps too, so no two splits share a sound number.
            sound += layers;
            key += width;
        }

        const auto points = placePoints (grid);
        for (int key = 0; key < 128; ++key)
            for (int vel = 1; vel < 128; ++vel)
                if (grid[(size_t) key][(size_t) vel] >= 0)
                {
                    const int found = searchPoints (points, key, vel);
                    ASSERT_GE (found, 0);
                    ASSERT_EQ (points[(size_t) found].sound, grid[(size_t) key][(size_t) vel])
                        << "layout " << layout << " key " << key << " velocity " << vel;
                }
    }
}

TEST (PointPlacement, KeysSharingTheirSoundsShareTheirPoints)
{
    auto grid = emptyGrid();
    for (int key = 40; key <= 59; ++key)
        for (int vel = 1; vel < 128; ++vel)
            grid[(size_t) key][(size_t) vel] = vel <= 64 ? 0 : 1;

    const auto points = placePoints (grid);
    for (const auto& p : points)
        EXPECT_EQ (p.note, 59) << "one column of points at the split's top key";
    // Separate points for each of the 20 keys and both sounds would make at least 40.
    EXPECT_LE (points.size(), 10u);
}
} // namespace
