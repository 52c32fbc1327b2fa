#include "support/SamplerRig.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
constexpr double rate = 48000.0;
constexpr double c4 = 261.6256, c3 = c4 / 2;

/** C4 with four harmonics; only C4 and the keys below it within reach play (C3 plays nothing). */
juce::AudioBuffer<float> c4Tone()
{
    juce::AudioBuffer<float> tone (1, (int) (3.0 * rate));
    tone.clear();
    const float amplitudes[] = { 0.4f, 0.2f, 0.1f, 0.05f };
    for (int h = 0; h < 4; ++h)
        tone.addFrom (0, 0, fixtures::sineWave (c4 * (h + 1), 3.0, rate, amplitudes[h]), 0, 0, tone.getNumSamples());
    return tone;
}

struct Scene
{
    float resonance;
    bool holdC3;   // pressed silently before C4 is struck, held to the end
    bool pedal;    // the sustain pedal down from the start to the end
    bool sostenutoC3 = false; // C3 pressed silently, caught by the sostenuto pedal and let go
};

/** C4 struck at 0.1 s and released at 1 s; 2.5 s rendered. */
juce::AudioBuffer<float> render (const Scene& scene, int blockLength = 512)
{
    SamplerRig rig (c4Tone(), rate, rate, 60, { { Ids::release, 0.05 } });
    // A damper on every key: with all of them down no string rings.
    auto dampedEverywhere = rig.synth.mappingTree.createCopy();
    dampedEverywhere.setProperty (Ids::highestDamperKey, 127, nullptr);
    fixtures::loadAndWait (rig.synth, { dampedEverywhere, rig.synth.getMonolithPath() });
    // Prefer-below finds no point for C3: its key lifts a damper and sounds nothing.
    rig.setting (Ids::notesearchmode, (int) NoteSearchMode::preferBelow);
    rig.setting (Ids::resonance, scene.resonance);

    std::vector<TimedEvent> events;
    if (scene.pedal)
        events.push_back ({ 0, pedal (true) });
    if (scene.holdC3)
        events.push_back ({ 10, noteOn (48, 64) });
    if (scene.sostenutoC3)
        events.insert (events.end(), { { 10, noteOn (48, 64) }, { 100, controllerChange (66, 127) }, { 200, noteOff (48) } });
    events.push_back ({ (int) (0.1 * rate), noteOn (60, 110) });
    events.push_back ({ (int) (1.0 * rate), noteOff (60) });
    return ::render (rig.synth, events, (int) (2.5 * rate), blockLength);
}

/** Amplitude at C3's second and fourth partials (shared with C4) well after C4 was released. */
double afterRelease (const juce::AudioBuffer<float>& out)
{
    const int start = (int) (1.3 * rate), length = (int) (1.0 * rate);
    return toneAmplitude (out, 0, start, length, 2 * c3, rate) + toneAmplitude (out, 0, start, length, 4 * c3, rate);
}

TEST (Resonance, AKeyHeldSilentlyRingsOnAtItsPartialsAfterTheStruckNoteIsDamped)
{
    const auto held = render ({ 1.0f, true, false });
    const auto alone = render ({ 1.0f, false, false });
    const auto off = render ({ 0.0f, true, false });

    const auto ringing = afterRelease (held);
    const auto struck = toneAmplitude (held, 0, (int) (0.3 * rate), (int) (0.6 * rate), c4, rate);
    std::cout << "C3's partials after C4's release, against C4 while held: held " << decibels (ringing / struck)
              << " dB, not held " << decibels (afterRelease (alone) / struck) << " dB, resonance off "
              << decibels (afterRelease (off) / struck) << " dB\n";
    EXPECT_GT (decibels (ringing / struck), -30.0);
    EXPECT_EQ (afterRelease (alone), 0.0) << "every damper down: nothing rings";
    EXPECT_EQ (afterRelease (off), 0.0);

    // C3's own fundamental is not in C4's sound: the string only rings at what excites it.
    const int start = (int) (1.3 * rate), length = (int) (1.0 * rate);
    EXPECT_LT (toneAmplitude (held, 0, start, length, c3, rate), ringing * 0.01);
    EXPECT_TRUE (allFinite (held));
}

TEST (Resonance, TheSostenutoPedalHoldsADamperUpAfterItsKeyRises)
{
    const auto held = afterRelease (render ({ 1.0f, false, false, true }));
    EXPECT_GT (held, 0.5 * afterRelease (render ({ 1.0f, true, false })));
}

TEST (Resonance, WithEveryOtherDamperDownTheStruckNoteSoundsAsWithoutResonance)
{
    // Only C4's own damper is up, and its string is the recording itself.
    EXPECT_EQ (maxDifference (render ({ 1.0f, false, false }), render ({ 0.0f, false, false })), 0.0f);
}

TEST (Resonance, ThePedalLiftsEveryDamper)
{
    const auto pedalled = render ({ 1.0f, false, true });
    const auto dry = render ({ 0.0f, false, true });
    const int start = (int) (1.3 * rate), length = (int) (1.0 * rate);
    const auto dryLevel = toneAmplitude (dry, 0, start, length, c4, rate);
    const auto added = toneAmplitude (pedalled, 0, start, length, c4, rate) - dryLevel;
    std::cout << "pedal down: the other strings add " << decibels (added / dryLevel) << " dB of C4's level\n";
    EXPECT_GT (added, dryLevel * 0.01);
}

TEST (Resonance, TheStringsSoundTheSameInEveryHostBlockLength)
{
    const auto reference = render ({ 1.0f, true, true });
    for (const int blockLength : { 64, 37 })
        EXPECT_LT (maxDifference (render ({ 1.0f, true, true }, blockLength), reference), 1.0e-6f) << blockLength;
}

TEST (Resonance, AbsurdLevelsNeverMakeNaN)
{
    for (const float level : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0f, 1.0e9f })
        EXPECT_TRUE (allFinite (render ({ level, true, true }))) << level;
}
} // namespace
