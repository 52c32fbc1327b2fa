#pragma once

#include <cmath>

/** The player's keyboard response: the played velocity (0..1) bent before the instrument sees
    it. 1 is the linear response the instrument always had, velocity 1 at 1/127 (-42 dB) of
    velocity 127. Every other setting keeps velocity 127 at full level and velocity 1 audible:

    - above 1 (harder) it is ((v + c) / (1 + c))^e, with c chosen so that velocity 1 lands at
      1/(127 e): each doubling of the setting adds 6 dB of range (-54 dB at 4), and the softest
      notes still answer the touch instead of vanishing as v^e made them (v^4 put velocity 1 at
      -168 dB);
    - below 1 (softer) it is the mirror image of the harder curve of 1/e, turned about the
      middle: loud with less force, as v^e was, but over a range of 32 dB at 0.25 rather than
      v^0.25's 10.5 dB.

    So at every setting velocity 1 plays within 55 dB of velocity 127 (before a set's own softer
    recordings), each step of force is louder than the last, a harder curve is quieter than a
    softer one at every velocity, and near the top the curves keep the power curve's shape (2 is
    within 1 dB of the common SoundFont response, 40·log10(v/127) dB, from velocity 64 up). */
namespace VelocityCurve
{
constexpr float lowest = 0.25f, highest = 4.0f;

/** The harder curve of exponent e (> 1) at v, in double precision. */
inline double harder (double v, double e) noexcept
{
    constexpr double softest = 1.0 / 127.0;
    const double r = std::pow (softest / e, 1.0 / e); // where the base must start for velocity 1
    const double c = (r - softest) / (1.0 - r);
    return std::pow ((v + c) / (1.0 + c), e);
}

inline float bend (float velocity, float exponent) noexcept
{
    // The linear setting leaves the velocity untouched, bit for bit, wherever the host's
    // normalised round trip puts it; a setting that is no number reads as linear too.
    if (! std::isfinite (exponent) || std::abs (exponent - 1.0f) < 1.0e-3f)
        return velocity;

    const double e = exponent < lowest ? lowest : (exponent > highest ? highest : exponent);
    const double v = velocity > 0.0f ? (velocity < 1.0f ? velocity : 1.0f) : 0.0;

    if (e > 1.0)
        return (float) harder (v, e);

    // The mirror keeps both ends: 0 at 0 and exactly 1 at 1.
    const double p = 1.0 / e;
    return (float) ((1.0 - harder (1.0 - v, p)) / (1.0 - harder (0.0, p)));
}
} // namespace VelocityCurve
