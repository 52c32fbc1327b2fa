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
constexpr int upZone = 8;     // values 0..8 are fully up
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

/** How fast a string fades at a pedal depth, as a share of its damped speed: 1 with the pedal up,
    0 (held) with it down; the square gives the middle of the pedal's travel most of the range. */
inline float releaseSpeedAt (float depth) noexcept
{
    const float open = 1.0f - (depth > 0.0f ? (depth < 1.0f ? depth : 1.0f) : 0.0f);
    return open * open;
}

/** How fast a release takes a note down, in dB per second: a decibel release 100 dB in its time;
    a straight one (whose pace grows as it falls) as fast as it falls its first 20 dB. */
inline double releasePace (float releaseSeconds, bool fallsInDecibels) noexcept
{
    const double seconds = releaseSeconds > 0.001f ? (double) releaseSeconds : 0.001;
    return fallsInDecibels ? 100.0 / seconds : 20.0 / (0.9 * seconds);
}

/** How fast the felt of a partly lifted damper takes a key-up note down, in dB per second, at a
    pedal depth: the release's pace just off the up end, `lightestTouch` just short of the down end
    (which holds), and between them the same ratio per step of travel, so every part of the
    pedal's travel changes the decay as much as any other. */
constexpr double lightestTouch = 0.5; // dB/s

inline double dampingAt (float depth, double releasedPace) noexcept
{
    const double pressed = depth > 0.0f ? (depth < 1.0f ? depth : 1.0) : 0.0;
    return releasedPace > lightestTouch ? releasedPace * std::pow (lightestTouch / releasedPace, pressed)
                                        : releasedPace;
}

/** The felt takes the high partials faster: above the damping tone's corner they fall this many
    times as fast as the note. */
constexpr double highPartialsFaster = 2.0;

/** Steps of a continuous pedal's value beyond a zone's edge that it must travel to leave the
    zone, so a pedal resting on the edge does not chatter between the zones. */
constexpr int hysteresis = 2;

/** A continuous pedal's travel on one channel: the zone it is in, read with hysteresis, and how
    fast and far it moved when it left the up zone or came back to it. Audio thread. */
struct Travel
{
    /** Reads a new value at a time in samples: the depth, 0 in the up zone, 1 in the down zone. */
    float read (int newValue, long long now, double sampleRate) noexcept
    {
        rateOfTimes = sampleRate > 0.0 ? sampleRate : 44100.0;
        const auto restSamples = (long long) (restSeconds * rateOfTimes);
        const int direction = newValue > value ? 1 : newValue < value ? -1 : 0;

        // A move from rest or against the last direction starts a new movement where the pedal was.
        if (now - lastTime > restSamples || direction * movementDirection <= 0)
        {
            movementValue = value;
            movementTime = now - lastTime > restSamples ? now : lastTime;
            movementDirection = direction;
        }

        value = newValue;
        lastTime = now;

        if (! pressed && value > upZone + hysteresis)
        {
            pressed = true;
            deepest = 0.0f;
        }
        else if (pressed && value <= upZone)
            pressed = false;

        full = pressed && (full ? value >= downZone - hysteresis : value >= downZone);

        const auto depth = ! pressed ? 0.0f : full ? 1.0f : depthOf (value, PedalMode::continuous);
        deepest = depth > deepest ? depth : deepest;
        return depth;
    }

    /** How loud the pedal's noise is for the move just read, 0..1: full for a move of the whole
        travel in `fastSeconds` or less (or a jump), less the slower; a lift also by how far the
        pedal had been down. */
    float soundLevel() const noexcept
    {
        const auto travelled = (double) std::abs (value - movementValue) / (double) (downZone - upZone);
        const auto seconds = (double) (lastTime - movementTime) / rateOfTimes;
        const auto speed = seconds > 0.0 ? travelled * fastSeconds / seconds : 1.0;
        const auto level = (float) (speed < 1.0 ? speed : 1.0);
        return pressed ? level : level * deepest;
    }

    static constexpr double restSeconds = 0.05; // a pedal still for longer rests
    static constexpr double fastSeconds = 0.1;

    int value = 0;
    bool pressed = false, full = false;
    float deepest = 0.0f;
    long long lastTime = 0, movementTime = 0;
    int movementValue = 0, movementDirection = 0;
    double rateOfTimes = 44100.0;
};
} // namespace PedalReading
