/*
 * Renders a two-tone note with and without the soft pedal and compares the results, either as tone
 * levels in dB or sample by sample. The shared helper builds a fresh sampler per call, so no pedal
 * state carries over between its renders. A note struck with no pedal event sent is the reference.
 * Tests that change the pedal or the depth in mid-note drive the rig themselves.
 */
#include "support/SamplerRig.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
constexpr double rate = 48000.0;
constexpr double fundamental = 220.0, overtone = 4400.0;

/** A3 with a bright overtone above 2 kHz. */
juce::AudioBuffer<float> brightNote()
{
    auto tone = fixtures::sineWave (fundamental, 2.0, rate, 0.4f);
    const auto bright = fixtures::sineWave (overtone, 2.0, rate, 0.1f);
    tone.addFrom (0, 0, bright, 0, 0, tone.getNumSamples());
    return tone;
}

struct Played
{
    double low, high; // dB of the fundamental and of the overtone
};

/** The note struck at 10 ms, with the soft pedal sent first (value < 0: never). */
Played play (int softValue, const juce::var& depth, int pedalMode = 0, juce::AudioBuffer<float>* keep = nullptr)
{
    // Key 57 is 220 Hz, so the recording plays at its own pitch and both tones stay where they are
    // measured.
    SamplerRig rig (brightNote(), rate, rate, 57);
    rig.setting (Ids::pedalmode, pedalMode);
    // A void depth leaves the setting untouched, so the default applies; 0.0 is not void and does
    // set a depth of zero.
    if (! depth.isVoid())
        rig.setting (Ids::softpedal, depth);

    std::vector<TimedEvent> events;
    if (softValue >= 0)
        events.push_back ({ 0, controllerChange (67, softValue) });
    events.push_back ({ 480, noteOn (57, 100) });

    const auto out = rig.play (events, (int) rate);
    if (keep != nullptr)
        *keep = out;
    // From 0.3 s to 0.8 s, past the strike. The half second holds 110 whole cycles of the
    // fundamental and 2200 of the overtone, so neither leaks into the other's reading.
    const int start = (int) (0.3 * rate), length = (int) (0.5 * rate);
    return { decibels (toneAmplitude (out, 0, start, length, fundamental, rate)),
             decibels (toneAmplitude (out, 0, start, length, overtone, rate)) };
}

TEST (SoftPedal, NotesStruckWithItDownAreQuieterByTheDepthAndDarker)
{
    const auto open = play (-1, {});

    struct Case
    {
        juce::var depthSetting; // void: the default
        int pedalMode, value;
        float quieter; // dB the note should lose
    };
    // The half-way case expects 8 * 56 / 111, about 4.04 dB, where the switch in mode 0 gives the
    // full 8 dB for the same value 64.
    const Case cases[] = {
        { {}, 0, 127, 4.0f },                                   // the default depth
        { 8.0, 0, 64, 8.0f },                                   // a switch reads 64 as down
        { 2.0, 0, 127, 2.0f }, { 8.0, 2, 64, 8.0f * 56 / 111 }, // a continuous pedal half way down
        { 8.0, 2, 122, 8.0f },                                  // and in its dead zone at the bottom
    };

    for (const auto& c : cases)
    {
        const auto soft = play (c.value, c.depthSetting, c.pedalMode);
        const auto lost = open.low - soft.low, lostHigh = open.high - soft.high;
        std::cout << "depth " << c.quieter << " dB: fundamental " << -lost << " dB, above 2 kHz " << -lostHigh
                  << " dB\n";
        EXPECT_NEAR (lost, c.quieter, 0.5) << c.quieter;
        // At 8 dB the overtone must lose over 4.8 dB more than the fundamental did; a plain gain
        // change would lower both alike and fail.
        EXPECT_GT (lostHigh, lost + 0.6 * c.quieter) << "darker, not only quieter";
    }
}

TEST (SoftPedal, DepthZeroOrThePedalUpLeavesTheNoteAsItWas)
{
    // Exact equality, not a tolerance: an inactive pedal must leave the samples untouched. 63 is
    // the last value a switch reads as up, as 64 counts as down in the test above.
    juce::AudioBuffer<float> open, off, up, switchBelow;
    play (-1, {}, 0, &open);
    play (127, 0.0, 0, &off);
    play (0, {}, 0, &up);
    play (63, {}, 0, &switchBelow);
    EXPECT_EQ (maxDifference (open, off), 0.0f);
    EXPECT_EQ (maxDifference (open, up), 0.0f);
    EXPECT_EQ (maxDifference (open, switchBelow), 0.0f);
}

TEST (SoftPedal, ANoteStruckBeforeThePedalKeepsItsSound)
{
    SamplerRig plainRig (brightNote(), rate, rate, 57), pressedRig (brightNote(), rate, rate, 57);
    // Both rigs strike at sample 0; the pedal follows 0.1 s later, so a difference could only come
    // from the pedal reaching a sounding note.
    const auto plain = plainRig.play ({ { 0, noteOn (57, 100) } }, 24000);
    const auto pressed = pressedRig.play ({ { 0, noteOn (57, 100) }, { 4800, controllerChange (67, 127) } }, 24000);
    EXPECT_EQ (maxDifference (plain, pressed), 0.0f);
}

TEST (SoftPedal, AbsurdDepthsNeverMakeNaN)
{
    // The pedal is fully down so that the depth is used. Only finite output is required here, not
    // a particular level.
    for (const double depth :
         { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -5.0, 1.0e9 })
    {
        juce::AudioBuffer<float> out;
        play (127, depth, 0, &out);
        EXPECT_TRUE (allFinite (out)) << depth;
    }
}

TEST (SoftPedal, ADepthChangedWhileANoteSoundsGlidesToTheNewDepth)
{
    // Struck under the pedal at 12 dB; the depth goes to 0 half a second later.
    const int change = (int) (0.5 * rate), length = (int) rate;
    SamplerRig rig (brightNote(), rate, rate, 57);
    rig.setting (Ids::softpedal, 12.0);
    auto out = rig.play ({ { 0, controllerChange (67, 127) }, { 480, noteOn (57, 100) } }, change);
    rig.setting (Ids::softpedal, 0.0);
    const auto rest = rig.play ({}, length - change);
    // The second render continues the same note with no new events. Keeping the old content while
    // growing the buffer lets both halves be joined into one second of sound.
    out.setSize (2, length, true);
    for (int ch = 0; ch < 2; ++ch)
        out.copyFrom (ch, change, rest, ch, 0, rest.getNumSamples());

    juce::AudioBuffer<float> open;
    play (-1, {}, 0, &open);
    // Measured from 0.1 s after the change, which leaves the glide time to finish.
    const int after = (int) (0.6 * rate), window = (int) (0.3 * rate);
    const auto gap = decibels (toneAmplitude (open, 0, after, window, fundamental, rate))
                     - decibels (toneAmplitude (out, 0, after, window, fundamental, rate));
    // The range starts one sample before the change, so the seam between the two renders counts.
    // 12 dB is about a factor of four in amplitude, and an abrupt jump of that size would stand
    // out against the open note's steps.
    const auto step = largestStep (out, 0, change - 1, change + 2400),
               openStep = largestStep (open, 0, change - 1, change + 2400);
    std::cout << "after the change the note is " << gap << " dB under the open note; largest step " << step
              << ", open note's " << openStep << "\n";
    EXPECT_NEAR (gap, 0.0, 0.3) << "it sounds as with no depth";
    EXPECT_LE (step, openStep) << "no step beyond the note's own";
}
} // namespace
