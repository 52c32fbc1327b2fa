/*
 * Plays known recordings through the sampler and checks a note's pitch and start from the rendered
 * audio or from the player's own positions. The pitch tests measure a steady stretch of output
 * against a ratio worked out from semitones or cents. The offset test compares two rigs that
 * differ in one setting, so whatever they share cancels out.
 */
#include "support/SamplerRig.h"
#include "support/SynthInspection.h"

#include <gtest/gtest.h>

namespace
{
using namespace fixtures;
constexpr double rate = 48000.0;

TEST (NoteTuning, ToneShiftSearchesWithTheShiftedNoteAndTunesToThePlayedOne)
{
    // 220 Hz recorded at 60, 500 Hz at 62: a shift of 2 plays key 62 from the recording at 60.
    TempFolder dir;
    PointSynthesizer synth;
    synth.setCurrentPlaybackSampleRate (rate);
    loadAndWait (synth, writeSingleLayerSet (dir.get(), "two", { sineWave (220, 1.0, rate), sineWave (500, 1.0, rate) }, { 60, 62 }, rate));
    synth.settings.settings.setProperty (Ids::toneshift, 2, nullptr);

    const auto out = render (synth, { { 0, noteOn (62) } }, 9600);
    // Searching with the played key 62 would pick the 500 Hz recording. Searching with 62 - 2 = 60
    // picks 220 Hz, which tuning up two semitones brings to about 246.9 Hz.
    EXPECT_NEAR (measureFrequency (out, 0, 1000, 8000, rate), 220.0 * std::pow (2.0, 2.0 / 12.0), 0.5);
}

TEST (NoteTuning, PointAndInstrumentDetuneAddUp)
{
    struct Case
    {
        int pointCents, instrumentCents;
    };
    const Case cases[] = { { 0, 0 }, { 25, 0 }, { 0, 50 }, { 25, 50 }, { -100, 0 } };

    for (const auto& c : cases)
    {
        SamplerRig rig (sineWave (220, 1.0, rate), rate, rate, 60, { { Ids::detuneCents, c.pointCents } });
        rig.setting (Ids::detunecents, c.instrumentCents);
        const auto out = rig.play ({ { 0, noteOn (60) } }, 9600);
        // Cents add before the ratio is taken: 25 + 50 gives 220 x 2^(75/1200), about 229.7 Hz.
        EXPECT_NEAR (measureFrequency (out, 0, 1000, 8000, rate), 220.0 * std::pow (2.0, (c.pointCents + c.instrumentCents) / 1200.0), 0.3)
            << c.pointCents << " + " << c.instrumentCents << " cents";
    }
}

TEST (NoteTuning, SampleOffsetMovesTheStartAndTheLoopPoints)
{
    // A rising ramp that never crosses zero: the level tells where in the recording a sample is.
    juce::AudioBuffer<float> ramp (1, 96000);
    for (int i = 0; i < ramp.getNumSamples(); ++i)
        ramp.setSample (0, i, 0.1f + 0.8f * (float) i / 96000.0f);

    const auto play = [&] (double offset, SamplerSoundPlayer*& player)
    {
        auto rig = std::make_unique<SamplerRig> (ramp, rate, rate, 60,
                                                 kit::Properties { { Ids::loopStart, 0.5 }, { Ids::loopEnd, 1.0 }, { Ids::loopMode, 1 } });
        rig->setting (Ids::sampleoffset, offset);
        player = rig->start (60);
        return rig;
    };

    SamplerSoundPlayer* plain = nullptr;
    SamplerSoundPlayer* shifted = nullptr;
    auto plainRig = play (0.0, plain);
    auto shiftedRig = play (0.1, shifted);
    ASSERT_TRUE (plain != nullptr && shifted != nullptr);

    EXPECT_NEAR (shifted->position, 0.1 * rate, 1.0);
    EXPECT_NEAR (shifted->loopStartPosition - plain->loopStartPosition, 0.1 * rate, 1.0);
    EXPECT_NEAR (shifted->loopEndPosition - plain->loopEndPosition, 0.1 * rate, 1.0);

    const auto a = plainRig->play ({}, 4800), b = shiftedRig->play ({}, 4800);
    const int k = 2000;
    // Dividing by the plain output removes the gain and envelope both rigs share. At k = 2000 the
    // ramp gives 0.1567 / 0.1167, about 1.343.
    EXPECT_NEAR (b.getSample (0, k) / a.getSample (0, k), ramp.getSample (0, 4800 + k) / ramp.getSample (0, k), 1e-3);
}
} // namespace
