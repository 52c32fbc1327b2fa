#pragma once

#include <cmath>

/** How the sustain pedal's controller reads: a switch at 64 as always, the same switch that also
    catches notes still fading when it goes down, or a continuous pedal with half pedalling. */
enum class PedalMode
{
    switched = 0,
    switchedCatching = 1,
    continuous = 2
};

namespace PedalReading
{
/** Continuous pedals rarely reach their ends: this far from either end still reads as the end. */
constexpr int upZone = 8;    // values 0..8 are fully up
constexpr int downZone = 119; // values 119..127 are fully down

inline PedalMode modeOf (int setting) noexcept
{
    return setting == 1 ? PedalMode::switchedCatching : setting == 2 ? PedalMode::continuous : PedalMode::switched;
}

/** How far the pedal lifts the dampers, 0 (up) .. 1 (down), from a controller value. */
inline float depthOf (int value, PedalMode mode) noexcept
{
    if (mode != PedalMode::continuous)
        return value >= 64 ? 1.0f : 0.0f;

    if (value <= upZone)
        return 0.0f;
    if (value >= downZone)
        return 1.0f;
    return (float) (value - upZone) / (float) (downZone - upZone);
}

/** How fast a key-up note fades at a pedal depth, as a share of its release speed: 1 with the
    pedal up, 0 (held) with it down; the square gives the middle of the pedal's travel most of
    the audible range (half way the release takes four times as long). */
inline float releaseSpeedAt (float depth) noexcept
{
    const float open = 1.0f - (depth > 0.0f ? (depth < 1.0f ? depth : 1.0f) : 0.0f);
    return open * open;
}
} // namespace PedalReading
