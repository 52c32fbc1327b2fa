/*
 * Plays the same sine at all 127 velocities in one long render and reads the level of each note
 * from its own time slot. The slot layout is shared by the code that places the notes and the code
 * that measures them, so both must change together. The curve function is also called directly for
 * exact values and for settings out of range.
 */
#include "engine/VelocityCurve.h"
#include "support/SamplerRig.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
constexpr double rate = 48000.0;
// In samples: a slot of 0.2 s, measured from 50 ms for 100 ms. That is 44 whole cycles of 440 Hz,
// so the level does not depend on phase.
constexpr int spacing = 9600, measureFrom = 2400, measureLength = 4800;

/** Every velocity from 1 to 127, one note each, 0.2 s apart. */
juce::AudioBuffer<float> everyVelocity (const juce::var& curve)
{
    SamplerRig rig (fixtures::sineWave (440.0, 0.5, rate, 0.5f), rate, rate, 69, { { Ids::release, 0.01 } });
    if (! curve.isVoid())
        rig.setting (Ids::velocitycurve, curve);

    std::vector<TimedEvent> events;
    for (int v = 1; v <= 127; ++v)
    {
        const int start = (v - 1) * spacing;
        events.push_back ({ start, noteOn (69, v) });
        // The key goes up at 7680 samples into the slot and the 10 ms release ends by 8160, so the
        // note is gone before the next slot at 9600.
        events.push_back ({ start + measureFrom + measureLength + 480, noteOff (69) });
    }
    return rig.play (events, 127 * spacing);
}

double levelOf (const juce::AudioBuffer<float>& out, int velocity)
{
    // Velocity 1 owns the first slot, so velocity 64 is measured from 63 * 9600 + 2400 = 607200.
    return decibels (rms (out, 0, (velocity - 1) * spacing + measureFrom, measureLength));
}

TEST (VelocityCurve, EveryCurveKeepsTheSoftestNoteWithin60DecibelsOfTheLoudest)
{
    struct Case
    {
        double curve;
        double range; // velocity 1 under velocity 127, dB
    };
    // Harder curves gain 6 dB of range per doubling; softer ones mirror them.
    const Case cases[] = { { 0.25, 32.1 }, { 0.5, 36.6 }, { 1.0, 42.1 }, { 2.0, 48.1 }, { 4.0, 54.1 } };

    const auto linear = everyVelocity (1.0);
    std::vector<double> softer (128, 0.0); // the previous curve's levels: every harder curve is quieter
    for (const auto& c : cases)
    {
        const auto out = everyVelocity (c.curve);
        const auto top = levelOf (out, 127);
        std::cout << "curve " << c.curve << ": velocity 1 at " << levelOf (out, 1) - top << " dB, 20 at "
                  << levelOf (out, 20) - top << " dB, 64 at " << levelOf (out, 64) - top << " dB\n";

        EXPECT_NEAR (top, levelOf (linear, 127), 1.0e-9) << c.curve << ": velocity 127 stays where it is";
        EXPECT_GT (levelOf (out, 1) - top, -60.0) << c.curve;
        EXPECT_NEAR (levelOf (out, 1) - top, -c.range, 0.2) << c.curve;

        for (int v = 2; v <= 127; ++v)
            EXPECT_GT (levelOf (out, v), levelOf (out, v - 1)) << c.curve << ": every step of force is heard, " << v;
        // The first curve has nothing to be compared with, and velocity 127 is left out because it
        // is equally loud on every curve.
        for (int v = 1; c.curve > 0.25 && v < 127; ++v)
            EXPECT_LT (levelOf (out, v), softer[(size_t) v]) << c.curve << " at " << v;
        for (int v = 1; v < 127; ++v)
            softer[(size_t) v] = levelOf (out, v);
    }
}

TEST (VelocityCurve, TheDefaultIsTheLinearResponseExactly)
{
    const auto plain = everyVelocity ({});
    EXPECT_EQ (maxDifference (plain, everyVelocity (1.0)), 0.0f);
    EXPECT_EQ (maxDifference (plain, everyVelocity (1.0004)), 0.0f) << "a host's round trip lands next to 1";

    // Exact equality: at curve 1 the velocity must come back unchanged, without rounding.
    for (const float v : { 0.0f, 10.0f / 127, 0.5f, 1.0f })
        EXPECT_EQ (VelocityCurve::bend (v, 1.0f), v);
}

TEST (VelocityCurve, AbsurdSettingsStayWithinTheCurves)
{
    EXPECT_EQ (VelocityCurve::bend (0.5f, std::numeric_limits<float>::quiet_NaN()), 0.5f);
    // Infinity is treated like NaN and gives the linear response, while a finite 100 is held to
    // the highest curve.
    EXPECT_EQ (VelocityCurve::bend (0.5f, std::numeric_limits<float>::infinity()), 0.5f);
    EXPECT_EQ (VelocityCurve::bend (0.5f, 100.0f), VelocityCurve::bend (0.5f, VelocityCurve::highest));
    EXPECT_EQ (VelocityCurve::bend (0.5f, -3.0f), VelocityCurve::bend (0.5f, VelocityCurve::lowest));
    for (const float curve : { 0.25f, 0.7f, 1.5f, 4.0f })
    {
        EXPECT_EQ (VelocityCurve::bend (1.0f, curve), 1.0f) << curve;
        EXPECT_EQ (VelocityCurve::bend (7.0f, curve), 1.0f) << curve;
        EXPECT_TRUE (std::isfinite (VelocityCurve::bend (-1.0f, curve))) << curve;
    }
}
} // namespace
