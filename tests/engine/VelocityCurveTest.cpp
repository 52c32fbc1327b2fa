/*
 * Renders one note per velocity under several curve settings and compares the levels with a
 * logarithmic law, then calls VelocityCurve::bend directly with ordinary and extreme settings.
 * everyVelocity puts all the notes into one buffer and levelOf finds one of them again by its
 * position, so both must use the same spacing and the same first velocity, 10.
 */
#include "engine/VelocityCurve.h"
#include "support/SamplerRig.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
constexpr double rate = 48000.0;
// In frames: a note is measured from 2400 to 7200 after its start and let go at 7680. Its 0.01 s
// release takes 480 more, so it is over by 8160, before the next note at 9600.
constexpr int spacing = 9600, measureFrom = 2400, measureLength = 4800;

/** Every velocity from 10 to 127, one note each, 0.2 s apart. */
juce::AudioBuffer<float> everyVelocity (const juce::var& curve)
{
    SamplerRig rig (fixtures::sineWave (440.0, 0.5, rate, 0.5f), rate, rate, 69, { { Ids::release, 0.01 } });
    if (! curve.isVoid())
        rig.setting (Ids::velocitycurve, curve);

    std::vector<TimedEvent> events;
    for (int v = 10; v <= 127; ++v)
    {
        const int start = (v - 10) * spacing;
        events.push_back ({ start, noteOn (69, v) });
        events.push_back ({ start + measureFrom + measureLength + 480, noteOff (69) });
    }
    return rig.play (events, 118 * spacing);
}

double levelOf (const juce::AudioBuffer<float>& out, int velocity)
{
    return decibels (rms (out, 0, (velocity - 10) * spacing + measureFrom, measureLength));
}

TEST (VelocityCurve, LevelsFollowEachCurveFrom10To127)
{
    struct Case
    {
        juce::var setting; // void: the default
        // With setting 2.0, velocity 64 should come out at 40 x log10 (64 / 127), about -11.9 dB
        // relative to velocity 127.
        double decibelsPerDecade; // level = this x log10 (v / 127)
    };
    const Case cases[] = { { {}, 20.0 }, { 1.0, 20.0 }, { 2.0, 40.0 }, { 0.5, 10.0 }, { 3.0, 60.0 }, { 0.25, 5.0 }, { 4.0, 80.0 } };

    for (const auto& c : cases)
    {
        const auto out = everyVelocity (c.setting);
        // Errors are taken relative to velocity 127, so the rig's own gain cancels out.
        const auto top = levelOf (out, 127);
        double worst = 0.0;
        for (int v = 10; v <= 127; ++v)
            worst = std::max (worst, std::abs (levelOf (out, v) - top - c.decibelsPerDecade * std::log10 (v / 127.0)));
        std::cout << "curve " << c.setting.toString() << ": velocity 10 at " << levelOf (out, 10) - top
                  << " dB, largest error " << worst << " dB\n";
        EXPECT_LT (worst, 0.5) << c.setting.toString();
    }
}

TEST (VelocityCurve, TheDefaultIsTheLinearResponseExactly)
{
    const auto plain = everyVelocity ({});
    EXPECT_EQ (maxDifference (plain, everyVelocity (1.0)), 0.0f);
    EXPECT_EQ (maxDifference (plain, everyVelocity (1.0004)), 0.0f) << "a host's round trip lands next to 1";

    for (const float v : { 0.0f, 10.0f / 127, 0.5f, 1.0f })
        EXPECT_EQ (VelocityCurve::bend (v, 1.0f), v);
}

TEST (VelocityCurve, AbsurdSettingsStayWithinTheCurves)
{
    // A setting that is not finite leaves the velocity as it was; a finite one out of range is
    // held to highest or lowest.
    EXPECT_EQ (VelocityCurve::bend (0.5f, std::numeric_limits<float>::quiet_NaN()), 0.5f);
    EXPECT_EQ (VelocityCurve::bend (0.5f, std::numeric_limits<float>::infinity()), 0.5f);
    EXPECT_FLOAT_EQ (VelocityCurve::bend (0.5f, 100.0f), std::pow (0.5f, VelocityCurve::highest));
    EXPECT_FLOAT_EQ (VelocityCurve::bend (0.5f, -3.0f), std::pow (0.5f, VelocityCurve::lowest));
}
} // namespace
