#pragma once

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

/** The instrument's search over placed points, for tests and checks: the index of the point
    found for the note and velocity 1..127, or -1. */
int searchPoints (const std::vector<PlacedPoint>& points, int note, int velocity);
} // namespace kit::import
