#pragma once

#include <cmath>

/** The player's keyboard response: the played velocity (0..1) raised to a power before the
    instrument sees it. 1 is the linear response the instrument always had; 2 gives levels of
    40·log10(v/127) dB, the common SoundFont response; below 1 is softer (loud with less force),
    above 1 harder. */
namespace VelocityCurve
{
constexpr float lowest = 0.25f, highest = 4.0f;

inline float bend (float velocity, float exponent) noexcept
{
    // The linear setting leaves the velocity untouched, bit for bit, wherever the host's
    // normalised round trip puts it; a setting that is no number reads as linear too.
    if (! std::isfinite (exponent) || std::abs (exponent - 1.0f) < 1.0e-3f)
        return velocity;

    const float e = exponent < lowest ? lowest : (exponent > highest ? highest : exponent);
    const float v = velocity > 0.0f ? (velocity < 1.0f ? velocity : 1.0f) : 0.0f;
    return std::pow (v, e);
}
} // namespace VelocityCurve
