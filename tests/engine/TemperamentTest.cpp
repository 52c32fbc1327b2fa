/*
 * Measures the pitch that sampler keys really sound at and compares it in cents with what the
 * tuning settings ask for. Settings are computed into a table, the table is published to the
 * synth, and the next rendered block takes it up. Most checks use ratios of measured frequencies
 * against known interval sizes. Two further groups listen to the sympathetic ringing of an
 * undamped string, and publish tables while blocks render to check for allocations and
 * half-written tables.
 */
#include "model/TuningTable.h"
#include "support/AllocationCounter.h"
#include "support/SamplerRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <thread>

namespace
{
using namespace fixtures;
constexpr double rate = 48000.0;
// A fifth of a cent is about 0.05 Hz at 440 Hz, far below the differences between the tunings
// compared here.
constexpr double centsTolerance = 0.2;

// The ratio must be positive. 2 gives 1200, and 442 / 440 gives about 7.85.
double cents (double ratio)
{
    return 1200.0 * std::log2 (ratio);
}

/** One 440 Hz recording on A4, played at every key: a key's pitch is the instrument's tuning of it. */
struct TunedRig
{
    explicit TunedRig (const TuningSettings& settings)
        : rig (sineWave (440.0, 4.0, rate), rate, rate, 69, { { Ids::release, 0.01 } })
    {
        // Published before any note is struck, so the first strike already uses this table.
        rig.synth.tuning.publish (TuningTable::compute (settings));
    }

    /** The measured pitch of the key, alone. */
    double pitchOf (int key)
    {
        // The key is let go at 30000, after the stretch measured. The 2000 samples left are about
        // 42 ms, enough for the 10 ms release, so the next call on this rig starts without this
        // note still sounding.
        const auto out = rig.play ({ { 0, noteOn (key) }, { 30000, noteOff (key) } }, 32000);
        return measureFrequency (out, 0, 2000, 26000, rate);
    }

    SamplerRig rig;
};

TuningSettings atReference (double hz)
{
    TuningSettings s;
    s.referenceHz = hz;
    return s;
}

double equalTempered (int key)
{
    // Twelve keys make an octave: key 105 is 36 above A4 and gives 3520 Hz, key 21 gives 27.5 Hz.
    // Independent of the tuning table, so it can serve as the yardstick for stretch.
    return 440.0 * std::pow (2.0, (key - 69) / 12.0);
}

TEST (Temperament, TheReferencePitchTunesA4)
{
    for (const double reference : { 442.0, 415.0, 432.0 })
    {
        TunedRig rig (atReference (reference));
        EXPECT_NEAR (cents (rig.pitchOf (69) / reference), 0.0, centsTolerance) << reference;
        // A3 must be exactly half the reference, which shows that the whole keyboard moves and not
        // A4 alone.
        EXPECT_NEAR (cents (rig.pitchOf (57) / (reference / 2)), 0.0, centsTolerance) << reference;
    }
}

TEST (Temperament, WerckmeisterThreeOnCGivesItsThirds)
{
    TuningSettings werckmeister;
    werckmeister.temperament = 1;
    TunedRig rig (werckmeister);

    struct Third
    {
        int lower;
        // Cents between the lower key and the one four keys above it. As a ratio of two measured
        // pitches it does not depend on the reference.
        double size;
    };
    // C-E, G-B, F#-A#: the table's 390.225, 396.090 and 407.820 cents.
    for (const auto& third : { Third { 60, 390.225 }, Third { 67, 396.090 }, Third { 66, 407.820 } })
        EXPECT_NEAR (cents (rig.pitchOf (third.lower + 4) / rig.pitchOf (third.lower)), third.size, centsTolerance)
            << third.lower;

    EXPECT_NEAR (cents (rig.pitchOf (69) / 440.0), 0.0, centsTolerance) << "A stays at the reference";
}

TEST (Temperament, TheKeyMovesTheTemperament)
{
    // Werckmeister III on G: G-B is the third C-E was on C.
    TuningSettings onG;
    onG.temperament = 1;
    // Counted in semitones from C, so 7 is G. On C the same keys were 396.090 cents apart, almost
    // 6 cents wider than expected here, so an ignored key would fail.
    onG.key = 7;
    TunedRig rig (onG);
    EXPECT_NEAR (cents (rig.pitchOf (71) / rig.pitchOf (67)), 390.225, centsTolerance);
}

TEST (Temperament, StretchRaisesTheTrebleAndLowersTheBassByTheCurve)
{
    TuningSettings stretched;
    stretched.stretch = 1.0;
    TunedRig rig (stretched);

    struct Key
    {
        int note;
        double expected; // cents off equal temperament
    };
    for (const auto& key : { Key { 105, 19.35 }, Key { 21, -21.2 }, Key { 69, 0.0 } })
    {
        // The curve itself is checked first and ends the test if it differs; the line after it
        // then tests only whether the sound follows the curve.
        ASSERT_NEAR (stretchCents (key.note, 1.0), key.expected, 1e-9);
        EXPECT_NEAR (cents (rig.pitchOf (key.note) / equalTempered (key.note)), key.expected, centsTolerance)
            << key.note;
    }

    TuningSettings gentle;
    // The amount scales the curve in proportion: a quarter of 19.35 is about 4.84 cents.
    gentle.stretch = 0.25;
    TunedRig gentleRig (gentle);
    EXPECT_NEAR (cents (gentleRig.pitchOf (105) / equalTempered (105)), 0.25 * 19.35, centsTolerance);
}

TEST (Temperament, ANineteenToneScaleWithAKeyboardMapping)
{
    std::string scl = "! 19edo.scl\n!\n19 equal divisions of the octave\n 19\n!\n";
    // Steps 1 to 18 are written in cents, 63.16 apart, and the octave 2/1 added after the loop
    // makes the nineteenth.
    for (int step = 1; step < 19; ++step)
        scl += std::to_string (1200.0 * step / 19.0) + "\n";
    scl += "2/1\n";
    // Degree 0 on C4, A4 (nine keys up: degree 9) at 440 Hz, the keys one step each; key 78
    // (the map's last entry) left out.
    std::string kbm = "! 19 steps from C4\n19\n0\n127\n60\n69\n440.0\n19\n";
    // Entries 0 to 17 serve keys 60 to 77. The x that follows takes key 78, and the pattern
    // repeats every 19 keys.
    for (int step = 0; step < 18; ++step)
        kbm += std::to_string (step) + "\n";
    kbm += "x\n";

    TuningSettings settings;
    settings.scale = Scala::readScale (scl).value;
    const auto mapping = Scala::readMapping (kbm);
    // Stops here if the text does not parse, as the pitches below would mean nothing without the
    // mapping.
    ASSERT_TRUE (mapping.ok()) << mapping.error;
    settings.mapping = mapping.value;
    TunedRig rig (settings);

    // Keys 79 and 50 lie outside the 19 written entries and test the repetition. Key 50 is 19 keys
    // below A4, so it must sound a full 1200 cents lower.
    for (const int key : { 60, 61, 69, 70, 79, 50 })
        EXPECT_NEAR (cents (rig.pitchOf (key) / 440.0), (key - 69) * 1200.0 / 19.0, centsTolerance) << key;

    const auto silent = rig.rig.play ({ { 0, noteOn (78) } }, 4800);
    EXPECT_EQ (peak (silent, 0, 4800), 0.0f) << "a key the mapping leaves out plays nothing";
}

TEST (Temperament, DetuneAndTheWheelStillApplyOnTop)
{
    TuningSettings werckmeister;
    werckmeister.temperament = 1;
    TunedRig rig (werckmeister);
    // Measured before the detune is set, so both later checks are relative to the tempered E and
    // not to equal temperament.
    const auto tempered = rig.pitchOf (64);

    rig.rig.setting (Ids::detunecents, 10);
    EXPECT_NEAR (cents (rig.pitchOf (64) / tempered), 10.0, centsTolerance);

    // A full bend up with a range of 2: two semitones above the tempered, detuned E.
    const auto bent = rig.rig.play ({ { 0, juce::MidiMessage::pitchWheel (1, 16383) }, { 0, noteOn (64) } }, 32000);
    // 200 cents from the wheel and 10 from the detune add up; neither replaces the temperament.
    EXPECT_NEAR (cents (measureFrequency (bent, 0, 2000, 26000, rate) / tempered), 210.0, centsTolerance);
}

TEST (Temperament, ATableChangeRetunesASoundingNote)
{
    TunedRig rig ({});
    juce::AudioBuffer<float> first = rig.rig.play ({ { 0, noteOn (69) } }, 24000);
    rig.rig.synth.tuning.publish (TuningTable::compute (atReference (442.0)));
    // No note is struck in this render, so the 442 Hz can only come from the note already
    // sounding. Left at 440 Hz it would be 7.85 cents flat.
    const auto later = rig.rig.play ({}, 24000);
    EXPECT_NEAR (cents (measureFrequency (first, 0, 2000, 20000, rate) / 440.0), 0.0, centsTolerance);
    EXPECT_NEAR (cents (measureFrequency (later, 0, 2000, 20000, rate) / 442.0), 0.0, centsTolerance);
}
} // namespace

namespace
{
/** C4 with four harmonics on C4; C3 has no recording (prefer-below finds none), so its key only
    lifts its damper. C3 held silently, C4 struck and released: what rings after is C3's string. */
double stringRingingAt (const TuningSettings& settings, double partialCents)
{
    // C4's harmonics fall on the even partials of C3, which is how the struck note can set the
    // open string ringing.
    constexpr double c4 = 261.6256, c3 = c4 / 2;
    juce::AudioBuffer<float> tone (1, (int) (3.0 * rate));
    // A new buffer's contents are undefined and the harmonics are added to it, so it has to be
    // cleared first.
    tone.clear();
    const float amplitudes[] = { 0.4f, 0.2f, 0.1f, 0.05f };
    for (int h = 0; h < 4; ++h)
        tone.addFrom (0, 0, sineWave (c4 * (h + 1), 3.0, rate, amplitudes[h]), 0, 0, tone.getNumSamples());

    SamplerRig rig (tone, rate, rate, 60, { { Ids::release, 0.05 } });
    rig.setting (Ids::notesearchmode, (int) NoteSearchMode::preferBelow);
    rig.setting (Ids::resonance, 1.0);
    rig.synth.tuning.publish (TuningTable::compute (settings));

    const auto out = rig.play (
        { { 10, noteOn (48, 64) }, { (int) (0.1 * rate), noteOn (60, 110) }, { (int) rate, noteOff (60) } },
        (int) (3.0 * rate));
    // C4 is let go at 1 s with a 50 ms release, so from 1.3 s its own sound is gone while C3 is
    // still held. The 1.5 s window separates tones about 0.7 Hz apart; 11.73 cents at 261.6 Hz is
    // about 1.8 Hz.
    const int start = (int) (1.3 * rate), length = (int) (1.5 * rate);
    const double shift = std::pow (2.0, partialCents / 1200.0);
    return toneAmplitude (out, 0, start, length, 2 * c3 * shift, rate)
           + toneAmplitude (out, 0, start, length, 4 * c3 * shift, rate);
}

TEST (Temperament, TheStringsRingAtTheTemperedPitches)
{
    // Werckmeister III on C with A at the reference: every C lies 11.73 cents above equal temperament.
    TuningSettings werckmeister;
    werckmeister.temperament = 1;
    // A lies 888.270 cents above C in this temperament instead of 900. With A fixed, C has to rise
    // by the difference, 11.73 cents. The name means a raised C, not the note C#.
    const double cSharp = 900.0 - 888.270;

    // Each tuning is probed at both sets of partials, so each has its own control: it must ring at
    // its own pitches and be at least 12 dB weaker at the other's.
    const auto tempered = stringRingingAt (werckmeister, cSharp), untempered = stringRingingAt (werckmeister, 0.0);
    const auto equal = stringRingingAt ({}, 0.0), equalAtTempered = stringRingingAt ({}, cSharp);
    std::cout << "C3's string after C4, at its tempered partials " << decibels (tempered)
              << " dB, at equal temperament's " << decibels (untempered) << " dB; in equal temperament "
              << decibels (equal) << " dB and " << decibels (equalAtTempered) << " dB\n";

    EXPECT_GT (tempered, 4.0 * untempered) << "the string rings at the tempered partials, not the equal ones";
    EXPECT_GT (equal, 4.0 * equalAtTempered);
    EXPECT_NEAR (decibels (tempered), decibels (equal), 1.5) << "as loud as an equal-tempered string at its own pitch";
}
} // namespace

namespace
{
TEST (Temperament, NewTablesReachTheAudioThreadWithoutAllocation)
{
    TuningSettings settings;
    settings.temperament = 3;
    TunedRig rig (settings);
    rig.rig.setting (Ids::resonance, 1.0);

    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    juce::MidiBuffer chord;
    // The key number doubles as the sample position, 48 to 67, which falls inside the block of
    // 256.
    for (const int key : { 48, 60, 64, 67 })
        chord.addEvent (noteOn (key), key);
    // The notes start outside the counted stretch, so only the table change is held to the
    // no-allocation rule.
    rig.rig.synth.renderNextBlock (block, chord, 0, 256);

    // A table published between blocks: taken, the notes and strings retuned, with nothing allocated
    // on either side.
    const juce::MidiBuffer none;
    for (int i = 0; i < 8; ++i)
    {
        settings.referenceHz = 430.0 + i;
        settings.stretch = 0.1 * i;
        // Computing the table stays outside the counter; only publishing and rendering are
        // counted.
        const auto table = TuningTable::compute (settings);
        {
            AllocationCounter counter;
            rig.rig.synth.tuning.publish (table);
            block.clear();
            rig.rig.synth.renderNextBlock (block, none, 0, 256);
            EXPECT_EQ (counter.count(), 0u);
            EXPECT_EQ (counter.frees(), 0u);
        }
        // The constructor published one table and this loop has published i + 1 more, so the
        // serial is i + 2 past the computed one: 2 past it on the first round.
        EXPECT_EQ (rig.rig.synth.tuning.current().serial, table.serial + (std::uint32_t) i + 2u);
    }

    // A writer publishing as fast as it can while blocks render: every block plays a whole table.
    std::atomic<bool> stop { false };
    // The writer changes settings by reference, so nothing else may touch them until it is joined.
    std::thread writer (
        [&]
        {
            for (int i = 0; ! stop.load(); ++i)
            {
                settings.temperament = i % 6;
                rig.rig.synth.tuning.publish (TuningTable::compute (settings));
            }
        });
    std::size_t allocations = 0;
    // Only EXPECT is used while the writer runs. An ASSERT would return from the test with the
    // thread still joinable, and destroying it then ends the process.
    for (int i = 0; i < 200; ++i)
    {
        block.clear();
        AllocationCounter counter;
        rig.rig.synth.renderNextBlock (block, none, 0, 256);
        allocations += counter.count() + counter.frees();
        // Read after the render on the same thread, so this is the table the block has just used.
        const auto& table = rig.rig.synth.tuning.current();
        const bool whole = std::all_of (table.offsets.begin(), table.offsets.end(),
                                        [] (double o) { return std::abs (o) < 1.0; });
        EXPECT_TRUE (whole);
    }
    stop.store (true);
    writer.join();
    EXPECT_EQ (allocations, 0u);
    EXPECT_TRUE (allFinite (block));
}
} // namespace
