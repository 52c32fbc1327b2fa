#include "support/Instrument.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = Instrument::rate;

TEST (PedalSounds, PlayAtTheirOwnPitchEvenWhenRepitched)
{
    // A repitched 300 Hz recording (root 60) on the pedal press: pedal voices have no played note.
    TempFolder dir;
    kit::MonolithBuilder monolith (1, rate);
    const auto recording = kit::monolithSampler (monolith.append (fixtures::sineWave (300, 1.0, rate)), rate, 60, 100,
                                                 { { Ids::shouldRepitch, true } });
    PointSynthesizer sampled;
    sampled.setCurrentPlaybackSampleRate (rate);
    fixtures::loadAndWait (
        sampled,
        fixtures::writeSet (dir.get(), "pedal",
                            kit::mappingNode ({ kit::layerNode ("pedal on", "Sustain On", { recording }) }), monolith));
    const auto fromSample = render (sampled, { { 0, pedal (true) } }, 9600);
    EXPECT_NEAR (measureFrequency (fromSample, 0, 1000, 8000, rate), 300.0, 0.5);

    // A repitched oscillator at note 57 (220 Hz) on the pedal release.
    Instrument oscillator { build::layer ("pedal off", "Sustain Off", { build::sine (57, 100) }) };
    const auto fromOscillator = oscillator.play ({ { 0, pedal (true) }, { 0, pedal (false) } }, 9600);
    EXPECT_NEAR (measureFrequency (fromOscillator, 0, 1000, 8000, rate), 220.0, 0.5);
}
/** Pedal noises only (a short blip each), with the pedal read as `mode`; `moves` are (seconds,
    value) controller changes. */
juce::AudioBuffer<float> pedalNoises (int mode, const std::vector<std::pair<double, int>>& moves, double seconds)
{
    const auto blip = [] (int note) { return build::sine (note, 100, { { Ids::decay, 0.1 }, { Ids::sustain, 0.0 } }); };
    Instrument inst { build::layer ("on", "Sustain On", { blip (72) }),
                      build::layer ("off", "Sustain Off", { blip (84) }) };
    inst.setting (Ids::pedalmode, mode);
    std::vector<TimedEvent> events;
    for (const auto& [t, value] : moves)
        events.push_back ({ (int) (t * rate), controllerChange (64, value) });
    return inst.play (events, (int) (seconds * rate));
}

constexpr int switched = 0, continuous = 2;

TEST (PedalSounds, APedalRestingOnAZoneEdgeWithJitterPlaysNothing)
{
    // Each edge: reached (what that plays ends within 0.5 s), then 2 s of ±1 around it.
    struct Case
    {
        const char* edge;
        int reach, settle, rest;
    };
    const Case cases[] = { { "up zone, lifted", 60, 8, 9 },
                           { "up zone, pressed", 0, 9, 9 },
                           { "up zone's last value", 0, 8, 8 },
                           { "down zone", 127, 118, 118 },
                           { "down zone's first value", 127, 119, 119 } };
    for (const auto& c : cases)
    {
        std::vector<std::pair<double, int>> moves { { 0.0, c.reach }, { 0.01, c.settle } };
        for (int i = 0; i < 100; ++i)
            moves.push_back ({ 0.5 + 0.02 * i, c.rest + (i % 4 == 1 ? 1 : i % 4 == 3 ? -1 : 0) });
        const auto out = pedalNoises (continuous, moves, 2.6);
        EXPECT_EQ (peak (out, (int) (0.5 * rate), (int) (2.1 * rate)), 0.0f) << c.edge;
    }
}

/** The pedal down at once, then lifted from 127 to 0 evenly over `seconds`: the lift's noise. */
float liftNoise (int mode, double seconds)
{
    std::vector<std::pair<double, int>> moves { { 0.0, 127 } };
    constexpr int steps = 127;
    for (int i = 1; i <= steps; ++i)
        moves.push_back ({ 0.5 + seconds * i / steps, 127 - i });
    const auto out = pedalNoises (mode, moves, 0.8 + seconds);
    return peak (out, (int) (0.4 * rate), (int) ((0.4 + seconds) * rate));
}

TEST (PedalSounds, ASlowLiftIsQuieterThanAFastOneOnAContinuousPedal)
{
    const auto fast = liftNoise (continuous, 0.02), slow = liftNoise (continuous, 2.0);
    std::cout << "lift noise: over 2 s " << decibels (slow / fast) << " dB against over 20 ms\n";
    EXPECT_GT (fast, 0.0f);
    EXPECT_LT (slow, fast * 0.1f);

    // A switch plays it at full level however the pedal moves, as it always has.
    EXPECT_EQ (liftNoise (switched, 2.0), liftNoise (switched, 0.02));
    EXPECT_EQ (liftNoise (switched, 0.02), fast);
}
} // namespace
