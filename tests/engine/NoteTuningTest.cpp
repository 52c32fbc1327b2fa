/*
 * Plays sine and ramp recordings through the sampler and checks that tuning settings and the
 * sample offset arrive at the right pitch and position. Pitch is measured as a frequency in the
 * rendered output, skipping the first 1000 frames, while the offset is checked on the player's
 * positions and on the level of a ramp. Settings are applied either before the note starts or
 * while it sounds, and the order is part of what is tested.
 */
#include "support/SamplerRig.h"
#include "support/SynthInspection.h"

#include <gtest/gtest.h>

#include <functional>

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
    loadAndWait (synth, writeSingleLayerSet (dir.get(), "two", { sineWave (220, 1.0, rate), sineWave (500, 1.0, rate) },
                                             { 60, 62 }, rate));
    synth.settings.settings.setProperty (Ids::toneshift, 2, nullptr);

    const auto out = render (synth, { { 0, noteOn (62) } }, 9600);
    // Key 62 less the shift of 2 finds the recording at 60, which is then raised two semitones to
    // about 246.9 Hz. Near 500 Hz the search would have ignored the shift; at 220 Hz the tuning
    // would have followed the shifted note.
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
        // Cents add before the conversion: 25 + 50 = 75 cents give 220 * 2^(75/1200), about 229.7
        // Hz. One cent is roughly 0.13 Hz here, so the tolerance still notices a missing 25.
        EXPECT_NEAR (measureFrequency (out, 0, 1000, 8000, rate),
                     220.0 * std::pow (2.0, (c.pointCents + c.instrumentCents) / 1200.0), 0.3)
            << c.pointCents << " + " << c.instrumentCents << " cents";
    }
}

TEST (NoteTuning, EveryPitchInputRetunesASoundingNote)
{
    // 220 Hz recorded at 60 and played at 60; each change moves the sounding note at once.
    struct Case
    {
        const char* what;
        std::function<void (SamplerRig&)> change;
        double hz;
    };
    const auto point = [] (SamplerRig& rig) -> juce::ValueTree& { return rig.synth.layers[0]->points[0]->state; };
    const double semitone = std::pow (2.0, 1.0 / 12.0);
    // A root of 48 puts key 60 an octave above the recording, and a doubled source rate makes the
    // same frames pass twice as fast; both give 440 Hz.
    const Case cases[] = {
        { "point detune", [&] (SamplerRig& rig) { point (rig).setProperty (Ids::detuneCents, 100, nullptr); },
          220.0 * semitone },
        { "root", [&] (SamplerRig& rig) { point (rig).setProperty (Ids::rootMidiNote, 48, nullptr); }, 440.0 },
        { "source rate", [&] (SamplerRig& rig) { point (rig).setProperty (Ids::sourceSampleRate, 2 * rate, nullptr); },
          440.0 },
        { "instrument detune", [] (SamplerRig& rig) { rig.setting (Ids::detunecents, -100); }, 220.0 / semitone },
    };

    for (const auto& c : cases)
    {
        SamplerRig rig (sineWave (220, 2.0, rate), rate, rate, 60);
        ASSERT_NE (rig.start (60), nullptr) << c.what;
        // Measured before the change as well, so that the second result shows a retuned note and
        // not one that started at the new pitch.
        EXPECT_NEAR (measureFrequency (rig.play ({}, 9600), 0, 1000, 8000, rate), 220.0, 0.5) << c.what;

        c.change (rig);
        EXPECT_NEAR (measureFrequency (rig.play ({}, 9600), 0, 1000, 8000, rate), c.hz, 0.5) << c.what;
    }
}

TEST (NoteTuning, SampleOffsetMovesTheStartAndTheLoopPoints)
{
    // A rising ramp that never crosses zero: the level tells where in the recording a sample is.
    juce::AudioBuffer<float> ramp (1, 96000);
    for (int i = 0; i < ramp.getNumSamples(); ++i)
        ramp.setSample (0, i, 0.1f + 0.8f * (float) i / 96000.0f);

    // Hands the rig back to the caller, because the player is inspected and the rig rendered after
    // this returns.
    const auto play = [&] (double offset, SamplerSoundPlayer*& player)
    {
        auto rig = std::make_unique<SamplerRig> (
            ramp, rate, rate, 60,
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

    // The positions are compared before any rendering, which would move them on. An offset of 0.1
    // s is 4800 frames.
    EXPECT_NEAR (shifted->position, 0.1 * rate, 1.0);
    EXPECT_NEAR (shifted->loopStartPosition - plain->loopStartPosition, 0.1 * rate, 1.0);
    EXPECT_NEAR (shifted->loopEndPosition - plain->loopEndPosition, 0.1 * rate, 1.0);

    const auto a = plainRig->play ({}, 4800), b = shiftedRig->play ({}, 4800);
    const int k = 2000;
    // The ratio cancels the common playback gain: frame 6800 of the ramp over frame 2000 is about
    // 0.1567 / 0.1167 = 1.343.
    EXPECT_NEAR (b.getSample (0, k) / a.getSample (0, k), ramp.getSample (0, 4800 + k) / ramp.getSample (0, k), 1e-3);
}
} // namespace
