/*
 * Turns a zone's modulator lists into the offsets they give a generator at a velocity and key.
 * Each public function first merges the lists into one, then sums the entries aimed at the wanted
 * destination, scaling each amount by its two source values. Nothing is kept between calls, so a
 * caller that needs a whole grid should ask for it at once rather than merge again for each cell.
 */
#include "Sf2Modulators.h"

#include <algorithm>
#include <cmath>

namespace kit::import
{
namespace
{
constexpr uint16_t initialAttenuation = 48;

/** The format's default: velocity, concave, falling, to 96 dB of attenuation. */
const Sf2Modulator velocityToAttenuation { 0x0502, initialAttenuation, 960, 0, 0 };

// The amount is left out, so a zone can restate a modulator with another amount, or with 0 to
// switch it off.
bool sameModulator (const Sf2Modulator& a, const Sf2Modulator& b)
{
    return a.source == b.source && a.destination == b.destination && a.amountSource == b.amountSource
           && a.transform == b.transform;
}

/** A zone's list over its global zone's: an identical modulator replaces the global one. */
std::vector<Sf2Modulator> overriding (std::vector<Sf2Modulator> base, const std::vector<Sf2Modulator>& zone)
{
    for (const auto& m : zone)
    {
        // The search also covers entries this loop has appended, so of two alike in one zone the
        // last wins.
        const auto same = std::find_if (base.begin(), base.end(),
                                        [&] (const Sf2Modulator& b) { return sameModulator (b, m); });
        if (same != base.end())
            *same = m;
        else
            base.push_back (m);
    }
    return base;
}

/** The concave curve of the format, 0 at 0 rising to 1 at 1 (96 dB over the 127 steps). */
double concave (double x)
{
    // The early return keeps log10 away from 0. The curve is still at about 0.877 for 126/127,
    // then steps to 1.
    return x >= 1.0 ? 1.0 : std::clamp (-(400.0 / 960.0) * std::log10 (1.0 - x), 0.0, 1.0);
}

/** A source's value for the velocity and key; false for sources other than these (controllers). */
bool sourceValue (uint16_t source, int velocity, int key, double& value)
{
    const int index = source & 0x7F;
    if ((source & 0x80) != 0)
        return false;
    if (index == 0)
    {
        // Direction, curve and polarity bits are ignored here, so an amount source of 0 leaves the
        // amount unscaled.
        value = 1.0;
        return true;
    }
    if (index != 2 && index != 3)
        return false;

    double x = (index == 2 ? velocity : key) / 127.0;
    // Falling comes before the curve: for source 0x0502 at velocity 64, x is 63/127, concave gives
    // 0.124, and 960 times that is 119 centibels, or -11.9 dB.
    if ((source & 0x100) != 0)
        x = 1.0 - x; // falling
    switch (source >> 10)
    {
        case 0: break;
        case 1: x = concave (x); break;
        case 2: x = 1.0 - concave (1.0 - x); break;
        case 3: x = x >= 0.5 ? 1.0 : 0.0; break;
        default: return false;
    }
    value = (source & 0x200) != 0 ? 2.0 * x - 1.0 : x; // bipolar
    return true;
}

double amountOn (const std::vector<Sf2Modulator>& modulators, uint16_t destination, int velocity, int key)
{
    double total = 0.0;
    for (const auto& m : modulators)
    {
        double a = 0.0, b = 0.0;
        if (m.destination != destination || ! sourceValue (m.source, velocity, key, a)
            || ! sourceValue (m.amountSource, velocity, key, b))
            continue;
        const double v = m.amount * a * b;
        // The absolute value is taken per modulator, before summing.
        total += m.transform == 2 ? std::abs (v) : v;
    }
    return total;
}
std::vector<Sf2Modulator> effective (const Sf2ZoneModulators& modulators)
{
    auto out = overriding (overriding ({ velocityToAttenuation }, modulators.instrumentGlobal),
                           modulators.instrumentZone);
    for (const auto& m : overriding (modulators.presetGlobal, modulators.presetZone))
        out.push_back (m); // the preset's add to the instrument's
    return out;
}
} // namespace

std::vector<float> sf2VelocityDb (const Sf2ZoneModulators& modulators, int key)
{
    const auto all = effective (modulators);
    std::vector<float> db (128);
    for (int v = 0; v < 128; ++v)
        db[(size_t) v] = (float) (-amountOn (all, initialAttenuation, std::max (1, v), key) / 10.0);
    return db;
}

double sf2ModulatedAmount (const Sf2ZoneModulators& modulators, uint16_t destination, int velocity, int key)
{
    return amountOn (effective (modulators), destination, std::max (1, velocity), key);
}

std::vector<double> sf2ModulatedAmounts (const Sf2ZoneModulators& modulators, uint16_t destination, int loKey,
                                         int hiKey, int loVel, int hiVel)
{
    const auto all = effective (modulators);
    std::vector<double> amounts;
    amounts.reserve ((size_t) std::max (0, (hiKey - loKey + 1) * (hiVel - loVel + 1)));
    // Callers index by this order: with velocities 1..127 from key 60, key 61 at velocity 3 is
    // entry 129.
    for (int key = loKey; key <= hiKey; ++key)
        for (int velocity = loVel; velocity <= hiVel; ++velocity)
            amounts.push_back (amountOn (all, destination, std::max (1, velocity), key));
    return amounts;
}
} // namespace kit::import
