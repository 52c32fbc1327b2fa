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
    fixtures::loadAndWait (sampled, fixtures::writeSet (dir.get(), "pedal", kit::mappingNode ({ kit::layerNode ("pedal on", "Sustain On", { recording }) }),
                                                        monolith));
    const auto fromSample = render (sampled, { { 0, pedal (true) } }, 9600);
    EXPECT_NEAR (measureFrequency (fromSample, 0, 1000, 8000, rate), 300.0, 0.5);

    // A repitched oscillator at note 57 (220 Hz) on the pedal release.
    Instrument oscillator { build::layer ("pedal off", "Sustain Off", { build::sine (57, 100) }) };
    const auto fromOscillator = oscillator.play ({ { 0, pedal (true) }, { 0, pedal (false) } }, 9600);
    EXPECT_NEAR (measureFrequency (fromOscillator, 0, 1000, 8000, rate), 220.0, 0.5);
}
} // namespace
