#pragma once

#include "model/NoteSearch.h"

#include <functional>
#include <utility>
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

/** How far (decibels) a sound's level at velocity `played` misses the source's when the point
    found for it sits at velocity `point`. */
using VelocityError = std::function<float (int sound, int point, int played)>;

/** Velocity points closer than this miss no source level by more. */
constexpr float velocityToleranceDb = 0.5f;

/** Points, highest note first. A key whose sounds equal those of the next placed key above
    needs no points of its own; every velocity run gets points close enough (at most nine steps)
    that no point a semitone away can be nearer, and, given a velocity error, close enough that
    every velocity plays within the tolerance of its source level. */
std::vector<PlacedPoint> placePoints (const SoundGrid& grid, const VelocityError& error = {});

/** The instrument's search (its default "prefer above" mode) over any points with a note and a
    velocity, among those the filter accepts: the index found, or -1. */
template <typename Point, typename Accept>
int searchLikeTheInstrument (const std::vector<Point>& points, int note, int velocity, Accept accept)
{
    return NoteSearch::find ((int) points.size(), note, velocity, NoteSearchMode::preferAbove,
                             [&] (int i) {
                                 return std::pair { points[(size_t) i].note, points[(size_t) i].velocity };
                             },
                             [&] (int i) { return accept (points[(size_t) i]); });
}

/** The instrument's search over placed points, for tests and checks: the index of the point
    found for the note and velocity 1..127, or -1. */
int searchPoints (const std::vector<PlacedPoint>& points, int note, int velocity);
} // namespace kit::import
