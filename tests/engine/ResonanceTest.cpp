#include "support/SamplerRig.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
constexpr double rate = 48000.0;
constexpr double c4 = 261.6256, c3 = c4 / 2;

/** Three seconds of a note's first harmonics at these amplitudes; the right channel, if any,
    `rightScale` times the left. */
juce::AudioBuffer<float> harmonics (double fundamental, std::initializer_list<float> amplitudes, int channels = 1,
                                    float rightScale = 1.0f)
{
    juce::AudioBuffer<float> tone (channels, (int) (3.0 * rate));
    tone.clear();
    int h = 1;
    for (const float amplitude : amplitudes)
    {
        const auto partial = fixtures::sineWave (fundamental * h++, 3.0, rate, amplitude, channels, rightScale);
        for (int ch = 0; ch < channels; ++ch)
            tone.addFrom (ch, 0, partial, ch, 0, tone.getNumSamples());
    }
    return tone;
}

/** C4 with four harmonics; only C4 and the keys below it within reach play (C3 plays nothing). */
juce::AudioBuffer<float> c4Tone()
{
    return harmonics (c4, { 0.4f, 0.2f, 0.1f, 0.05f });
}

struct Scene
{
    float resonance;
    bool holdC3;              // pressed silently before C4 is struck, held to the end
    bool pedal;               // the sustain pedal down from the start to the end
    bool sostenutoC3 = false; // C3 pressed silently, caught by the sostenuto pedal and let go
};

std::vector<TimedEvent> performance (const Scene& scene)
{
    std::vector<TimedEvent> events;
    if (scene.pedal)
        events.push_back ({ 0, pedal (true) });
    if (scene.holdC3)
        events.push_back ({ 10, noteOn (48, 64) });
    if (scene.sostenutoC3)
        events.insert (events.end(),
                       { { 10, noteOn (48, 64) }, { 100, controllerChange (66, 127) }, { 200, noteOff (48) } });
    events.push_back ({ (int) (0.1 * rate), noteOn (60, 110) });
    events.push_back ({ (int) (1.0 * rate), noteOff (60) });
    return events;
}

/** The set of C4 alone, where C3 plays nothing. */
struct C4Alone : SamplerRig
{
    explicit C4Alone (float resonance) : SamplerRig (c4Tone(), rate, rate, 60, { { Ids::release, 0.05 } })
    {
        // A damper on every key: with all of them down no string rings.
        auto dampedEverywhere = synth.mappingTree.createCopy();
        dampedEverywhere.setProperty (Ids::highestDamperKey, 127, nullptr);
        fixtures::loadAndWait (synth, { dampedEverywhere, synth.getMonolithPath() });
        // Prefer-below finds no point for C3: its key lifts a damper and sounds nothing.
        setting (Ids::notesearchmode, (int) NoteSearchMode::preferBelow);
        setting (Ids::resonance, resonance);
    }
};

/** C4 struck at 0.1 s and released at 1 s; 2.5 s rendered. */
juce::AudioBuffer<float> render (const Scene& scene, int blockLength = 512)
{
    C4Alone rig (scene.resonance);
    return ::render (rig.synth, performance (scene), (int) (2.5 * rate), blockLength);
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
    for (const float level :
         { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0f, 1.0e9f })
        EXPECT_TRUE (allFinite (render ({ level, true, true }))) << level;
}

/** C3 and C4 both recorded (C3 a quieter note with partials of its own), each channel's level
    as given: where they sit in the image. */
struct TwoKeys
{
    TwoKeys (float resonance, float c3RightScale = 1.0f, float c4RightScale = 1.0f)
    {
        synth.setCurrentPlaybackSampleRate (rate);
        auto set = fixtures::writeSingleLayerSet (dir.get(), "set",
                                                  { harmonics (c3, { 0.1f, 0.05f, 0.025f, 0.0125f }, 2, c3RightScale),
                                                    harmonics (c4, { 0.4f, 0.2f, 0.1f, 0.05f }, 2, c4RightScale) },
                                                  { 48, 60 }, rate, { { Ids::release, 0.05 } }, 2);
        // A damper on every key: only the held keys' strings ring.
        set.mapping.setProperty (Ids::highestDamperKey, 127, nullptr);
        fixtures::loadAndWait (synth, set);
        synth.settings.settings.setProperty (Ids::resonance, resonance, nullptr);
    }

    /** C3 held from the start, C4 struck at 0.1 s and released at 1 s, unless not. */
    juce::AudioBuffer<float> play (bool strikeC4 = true, int c3Velocity = 40)
    {
        std::vector<TimedEvent> events { { 10, noteOn (48, c3Velocity) } };
        if (strikeC4)
            events.insert (events.end(),
                           { { (int) (0.1 * rate), noteOn (60, 110) }, { (int) (1.0 * rate), noteOff (60) } });
        return ::render (synth, events, (int) (2.5 * rate));
    }

    TempFolder dir;
    PointSynthesizer synth;
};

/** What the strings add: the render with resonance less the one without (the notes render the same). */
juce::AudioBuffer<float> stringsOf (const juce::AudioBuffer<float>& with, const juce::AudioBuffer<float>& without)
{
    juce::AudioBuffer<float> added (with);
    for (int ch = 0; ch < added.getNumChannels(); ++ch)
        added.addFrom (ch, 0, without, ch, 0, added.getNumSamples(), -1.0f);
    return added;
}

TEST (Resonance, AHeldKeyWhoseNoteSoundsRingsOnFromTheOtherNotes)
{
    const auto struck = toneAmplitude (TwoKeys (0.0f).play(), 0, (int) (0.3 * rate), (int) (0.6 * rate), c4, rate);
    for (const int velocity : { 1, 40, 127 })
    {
        const auto added = stringsOf (TwoKeys (1.0f).play (true, velocity), TwoKeys (0.0f).play (true, velocity));
        const auto ringing = afterRelease (added);
        std::cout << "C3 held at velocity " << velocity << ", its note sounding: its string adds "
                  << decibels (ringing / struck) << " dB of C4 at its partials after C4's release\n";
        EXPECT_GT (decibels (ringing / struck), -30.0) << "its string rings while its recording sounds";
    }

    // Alone, its string hears nothing but its own note: the recording is all there is.
    EXPECT_EQ (maxDifference (TwoKeys (1.0f).play (false), TwoKeys (0.0f).play (false)), 0.0f);
}

TEST (Resonance, EachStringRingsWhereItsKeySitsInTheImage)
{
    struct Case
    {
        float c3Right, c4Right; // the recordings' right channel against their left
        bool left;              // C3's string should sound on the left
    };
    for (const auto& c : { Case { 0.25f, 1.0f, true }, Case { 4.0f, 1.0f, false }, Case { 0.25f, 4.0f, true } })
    {
        const auto added = stringsOf (TwoKeys (1.0f, c.c3Right, c.c4Right).play(),
                                      TwoKeys (0.0f, c.c3Right, c.c4Right).play());
        const int start = (int) (1.3 * rate), length = (int) (1.0 * rate);
        const auto left = toneAmplitude (added, 0, start, length, 2 * c3, rate);
        const auto right = toneAmplitude (added, 1, start, length, 2 * c3, rate);
        std::cout << "C3 recorded " << decibels (c.c3Right) << " dB right of left: its string "
                  << decibels (right / left) << " dB\n";
        EXPECT_NEAR (decibels (right / left), decibels (c.c3Right), 1.0) << c.c3Right << " " << c.c4Right;
        EXPECT_EQ (left > right, c.left);
    }
}

TEST (Resonance, UpperPartialsDieSooner)
{
    // C4 held silently below the only recording, C5's, whose partials are C4's 2nd, 4th and 6th.
    SamplerRig rig (harmonics (2 * c4, { 0.4f, 0.2f, 0.1f }), rate, rate, 72, { { Ids::release, 0.05 } });
    rig.setting (Ids::notesearchmode, (int) NoteSearchMode::preferBelow);
    rig.setting (Ids::resonance, 1.0f);
    const auto out = rig.play (
        { { 10, noteOn (60, 64) }, { (int) (0.1 * rate), noteOn (72, 110) }, { (int) (0.5 * rate), noteOff (72) } },
        (int) (1.6 * rate));

    const auto decay = [&] (int partial)
    {
        const int length = (int) (0.2 * rate);
        const auto early = toneAmplitude (out, 0, (int) (0.7 * rate), length, partial * c4, rate);
        const auto late = toneAmplitude (out, 0, (int) (1.2 * rate), length, partial * c4, rate);
        return decibels (early / late) / 0.5; // dB per second
    };
    std::cout << "C4's string dies at " << decay (2) << " dB/s at its 2nd partial, " << decay (4) << " at its 4th, "
              << decay (6) << " at its 6th\n";
    EXPECT_GT (decay (4), decay (2) + 5.0);
    EXPECT_GT (decay (6), decay (4) + 10.0);
}

TEST (Resonance, StringsAreTunedAsTheNotesAre)
{
    const auto ringingAt = [] (int cents)
    {
        C4Alone rig (1.0f);
        rig.setting (Ids::detunecents, cents);
        const auto out = ::render (rig.synth, performance ({ 1.0f, true, false }), (int) (2.5 * rate));
        const double ratio = std::pow (2.0, cents / 1200.0);
        const int start = (int) (1.3 * rate), length = (int) (1.0 * rate);
        return toneAmplitude (out, 0, start, length, 2 * c3 * ratio, rate)
               + toneAmplitude (out, 0, start, length, 4 * c3 * ratio, rate);
    };

    const auto inTune = ringingAt (0);
    for (const int cents : { 16, 50, -30 })
    {
        std::cout << "detuned " << cents << " cents: " << decibels (ringingAt (cents) / inTune) << " dB\n";
        EXPECT_NEAR (decibels (ringingAt (cents) / inTune), 0.0, 1.5) << cents;
    }
}

TEST (Resonance, ALevelChangeGlidesWithoutAStep)
{
    // The struck note is damped and gone by 1.1 s: from then on only the held string sounds.
    C4Alone rig (1.0f);
    const int change = (int) (1.5 * rate);
    auto out = ::render (rig.synth, performance ({ 1.0f, true, false }), change);
    rig.setting (Ids::resonance, 0.0f);
    const auto rest = ::render (rig.synth, {}, (int) (0.5 * rate));
    out.setSize (2, change + rest.getNumSamples(), true);
    for (int ch = 0; ch < 2; ++ch)
        out.copyFrom (ch, change, rest, ch, 0, rest.getNumSamples());

    const auto before = largestStep (out, 0, (int) (1.2 * rate), change);
    const auto after = largestStep (out, 0, change - 1, (int) (1.7 * rate));
    std::cout << "largest step of the ringing " << before << ", as the level goes to 0 " << after << "\n";
    EXPECT_GT (before, 0.0f);
    EXPECT_LE (after, before);
    EXPECT_EQ (peak (out, change + (int) (0.1 * rate), (int) (0.1 * rate)), 0.0f) << "and then it is silent";
}

TEST (Resonance, APedalHeldInSilenceRunsNoString)
{
    C4Alone rig (1.0f);
    ::render (rig.synth, { { 0, pedal (true) }, { 10, noteOn (48, 64) } }, (int) (0.5 * rate));
    EXPECT_EQ (rig.synth.strings.activeStrings(), 0) << "lifted, but nothing drives them";

    // Once a note sounds they all ring, and ring on after it.
    ::render (rig.synth, { { 0, noteOn (60, 100) } }, (int) (0.2 * rate));
    EXPECT_EQ (rig.synth.strings.activeStrings(), SympatheticStrings::numStrings);
}
} // namespace
