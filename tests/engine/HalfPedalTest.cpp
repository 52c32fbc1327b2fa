/*
 * Plays notes under different sustain pedal movements and judges the rendered audio by window
 * levels, decay times, tone amplitudes and sample differences. Most tests use a steady tone, so
 * that a change in level comes from the fade and not from the recording. Small helpers schedule
 * the key and pedal events and return the render, which the tests compare with a reference render
 * or with a neighbouring pedal value. The layered instruments near the middle and end add release
 * sounds, checked by their tone or by counting the players that sound.
 */
#include "engine/PedalReading.h"
#include "support/Instrument.h"
#include "support/SamplerRig.h"
#include "support/SynthInspection.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
constexpr double rate = 48000.0;
// The window holds 2.2 periods of a 220 Hz tone, so its level can ripple by about 0.3 dB with the
// phase even when the note is steady.
constexpr int window = 480; // 10 ms
constexpr int keyUp = (int) (0.5 * rate);

int at (double seconds) { return (int) (seconds * rate); }

/** A steady A3 (longer than any render here) whose key-up fade lasts 0.5 s. */
SamplerRig steadyNote (double releaseSeconds = 0.5)
{
    return SamplerRig (fixtures::sineWave (220.0, 9.0, rate, 0.5f), rate, rate, 57, { { Ids::release, releaseSeconds } });
}

// Reads channel 0 only; the whole window from start must lie inside the buffer.
float levelAt (const juce::AudioBuffer<float>& out, int start) { return rms (out, 0, start, window); }

/** Seconds after key-up until the note is 20 dB down, or infinity when it never gets there. */
double decayTime (const juce::AudioBuffer<float>& out)
{
    // The reference is the last window before key-up, with the pedal already where the test put
    // it. A tenth of its amplitude is 20 dB down. The answer comes in steps of 10 ms: a straight
    // 0.5 s fade falls below a tenth in the window starting at 0.45 s.
    const auto reference = levelAt (out, keyUp - window);
    for (int start = keyUp; start + window <= out.getNumSamples(); start += window)
        if (levelAt (out, start) < reference * 0.1f)
            return (start - keyUp) / rate;
    // Infinity compares greater than every finite time, which lets callers treat "never" as the
    // slowest decay.
    return std::numeric_limits<double>::infinity();
}

/** Key down at 0, sustain pedal at `value` from 0.1 s, key up at 0.5 s; 8.5 s rendered. */
juce::AudioBuffer<float> halfPedalled (int pedalMode, int value)
{
    auto rig = steadyNote();
    rig.setting (Ids::pedalmode, pedalMode);
    // A negative value adds no pedal event at all, unlike 0, which sends the controller at zero.
    std::vector<TimedEvent> events { { 0, noteOn (57, 127) }, { keyUp, noteOff (57) } };
    if (value >= 0)
        events.push_back ({ at (0.1), controllerChange (64, value) });
    // The pedal event is appended last but belongs at sample 4800, before the key-up at 24000. The
    // times all differ, so an unstable sort cannot swap equal ones.
    std::sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.sample < b.sample; });
    return rig.play (events, at (8.5));
}

// These numbers are written to the pedalmode setting as they are, so they must match its stored
// values.
constexpr int switched = 0, catching = 1, continuous = 2;

TEST (HalfPedal, DecayTimeGrowsWithPedalDepthAndTheEndsReadAsUpAndDown)
{
    const auto up = halfPedalled (switched, -1);
    const auto down = halfPedalled (switched, 127);
    ASSERT_NEAR (decayTime (up), 0.45, 0.02) << "the release fade: 20 dB down after 90 % of it";
    ASSERT_TRUE (std::isinf (decayTime (down)));

    struct Case
    {
        int value;
        const juce::AudioBuffer<float>* sameAs; // a dead zone's end, rendered the same to the sample
    };
    // The values have to rise, because each case is compared with the one before it. 8 and 119 are
    // the inner ends of the two dead zones.
    const Case cases[] = { { 0, &up }, { 8, &up }, { 20, nullptr }, { 40, nullptr }, { 64, nullptr },
                           { 90, nullptr }, { 110, nullptr }, { 119, &down }, { 127, &down } };

    // Starting values that let the first case pass the comparison with a predecessor it does not
    // have.
    double previousTime = 0.0;
    double previousDrop = std::numeric_limits<double>::infinity();
    for (const auto& c : cases)
    {
        const auto out = halfPedalled (continuous, c.value);
        const auto time = decayTime (out);
        // Where the fade is too slow to reach -20 dB in the render: how far it fell by its end.
        const auto drop = decibels (levelAt (out, keyUp - window)) - decibels (levelAt (out, at (8.4)));
        std::cout << "pedal " << c.value << ": 20 dB down after " << time << " s, " << drop << " dB down after 7.9 s\n";

        // Inside a dead zone the match is exact: even a pedal message of 8 may not change a single
        // sample from a render without any.
        if (c.sameAs != nullptr)
            EXPECT_EQ (maxDifference (out, *c.sameAs), 0.0f) << c.value;
        else
        {
            // A finite time must beat the previous one, and the first infinite time does so by
            // itself. From then on the times are equal, so the smaller drop at 8.4 s has to show
            // the slower decay.
            EXPECT_TRUE (time > previousTime || (std::isinf (time) && drop < previousDrop)) << c.value << " decays slower than less pedal";
            EXPECT_GT (drop, 0.05) << c.value << " still decays: only the far end holds";
        }

        EXPECT_TRUE (allFinite (out));
        previousTime = time;
        previousDrop = drop;
    }
}

/** Least-squares line through (t, dB) points: the slope in dB/s and the largest distance from it. */
std::pair<double, double> lineFit (const std::vector<std::pair<double, double>>& points)
{
    // The sum named std does not hide the namespace, since a name before :: is looked up only
    // among namespaces and types.
    double st = 0, sd = 0, stt = 0, std = 0;
    for (const auto& [t, d] : points)
        st += t, sd += d, stt += t * t, std += t * d;
    const double n = (double) points.size();
    // Needs at least two different times, or the divisor is zero. The points (0, 0) and (1, -2)
    // give (2 * -2 - 1 * -2) / (2 * 1 - 1 * 1) = -2 dB/s and an offset of 0.
    const double slope = (n * std - st * sd) / (n * stt - st * st);
    const double offset = (sd - slope * st) / n;
    double worst = 0;
    for (const auto& [t, d] : points)
        worst = juce::jmax (worst, std::abs (d - (offset + slope * t)));
    return { slope, worst };
}

TEST (HalfPedal, AKeyUpNoteFallsLinearlyInDecibelsAndItsHighPartialsFaster)
{
    constexpr double low = 440.0, high = 4400.0;
    auto tone = fixtures::sineWave (low, 9.0, rate, 0.4f);
    // The partials of 0.4 and 0.1 add up to at most 0.5.
    tone.addFrom (0, 0, fixtures::sineWave (high, 9.0, rate, 0.1f), 0, 0, tone.getNumSamples());

    for (const int value : { 40, 64, 96 })
    {
        SamplerRig rig (tone, rate, rate, 69, { { Ids::release, 0.5 } });
        rig.setting (Ids::pedalmode, continuous);
        const auto out = rig.play ({ { 0, noteOn (69, 127) }, { at (0.1), controllerChange (64, value) }, { keyUp, noteOff (69) } },
                                   at (3.0));

        std::vector<std::pair<double, double>> level, lows, highs;
        // 0.1 s holds 44 whole periods of the low tone and 440 of the high one, so these levels do
        // not ripple with the phase.
        const int length = at (0.1);
        // The small margin keeps the point at 2.0 s although the repeated additions of 0.1 round.
        // The last window ends 2.05 s after key-up, at 2.55 s of the 3 s render.
        for (double t = 0.2; t <= 2.0 + 1e-9; t += 0.1)
        {
            const int start = keyUp + at (t) - length / 2;
            level.push_back ({ t, decibels (rms (out, 0, start, length)) });
            lows.push_back ({ t, decibels (toneAmplitude (out, 0, start, length, low, rate)) });
            highs.push_back ({ t, decibels (toneAmplitude (out, 0, start, length, high, rate)) });
        }
        const auto [slope, worst] = lineFit (level);
        const auto lowDrop = lows.front().second - lows.back().second;
        const auto highDrop = highs.front().second - highs.back().second;
        std::cout << "pedal " << value << ": " << -slope << " dB/s, at most " << worst << " dB off a line; from +0.2 to +2 s "
                  << lowDrop << " dB down at 440 Hz, " << highDrop << " dB at 4.4 kHz\n";
        EXPECT_LT (worst, 1.0) << value;
        EXPECT_LT (slope, -0.5) << value << " it falls";
        // The high partial must lose a fifth more and another 0.5 dB: with 10 dB lost at 440 Hz,
        // more than 12.5 dB at 4.4 kHz.
        EXPECT_GT (highDrop, lowDrop * 1.2 + 0.5) << value;
    }
}

TEST (HalfPedal, TheFeltLeavesTheReleaseSoundsColourAlone)
{
    // A key let go at half pedal and at full pedal; its bright release sound plays when the pedal rises.
    const auto releaseSound = [] (int value)
    {
        using namespace build;
        // The release sound is not repitched, so key 69 plays it at the pitch of note 105. That
        // keeps it three octaves above the held note, and the two can be measured apart.
        Instrument inst { layer ("notes", "Note On", { sine (69, 100, { { Ids::release, 0.5 } }) }),
                          layer ("rel", "Note Off", { sine (105, 100, { { Ids::release, 5.0 }, { Ids::shouldRepitch, false } }) }) };
        inst.setting (Ids::pedalmode, continuous);
        const auto out = inst.play ({ { 0, noteOn (69, 127) },
                                      { at (0.1), controllerChange (64, value) },
                                      { at (0.2), noteOff (69) },
                                      { at (1.2), controllerChange (64, 0) } },
                                    at (2.2));
        // Measured from 0.6 s after the pedal rises, longer than the held note's 0.5 s release,
        // while the release sound's own 5 s fade is still running.
        return toneAmplitude (out, 0, at (1.8), at (0.4), juce::MidiMessage::getMidiNoteInHertz (105), rate);
    };
    const auto full = releaseSound (127);
    // Without this check, two silent renders would agree in the comparison below.
    EXPECT_GT (full, 0.0);
    EXPECT_NEAR (releaseSound (64), full, full * 0.01);
}

TEST (HalfPedal, AMovingPedalSoundsTheSameInEveryHostBlockLength)
{
    // The pedal moves while notes fade: each move changes the fade's speed between blocks.
    const std::vector<TimedEvent> events { { 0, noteOn (57, 127) },      { at (0.1), controllerChange (64, 40) },
                                           { at (0.3), noteOff (57) },  { at (0.5), controllerChange (64, 90) },
                                           { at (0.8), controllerChange (64, 127) }, { at (1.0), controllerChange (64, 20) },
                                           { at (1.3), controllerChange (64, 0) } };
    juce::AudioBuffer<float> reference;
    // The first length supplies the reference and is compared with itself. 500 is no multiple of
    // 32, so its block edges fall elsewhere, and events such as the one at sample 14400 land
    // inside a block of 512 or 500.
    for (const int blockLength : { 512, 64, 32, 500 })
    {
        auto rig = steadyNote();
        rig.setting (Ids::pedalmode, continuous);
        const auto out = render (rig.synth, events, at (2.0), blockLength);
        if (reference.getNumSamples() == 0)
            reference = out;
        EXPECT_LT (maxDifference (out, reference), 1.0e-6f) << blockLength;
    }
    // Shortly before the pedal comes up the note must still sound, or the renders could agree by
    // being silent.
    EXPECT_GT (levelAt (reference, at (1.2)), 0.0f);
}

TEST (HalfPedal, DepthReadingHasADeadZoneAtEachEnd)
{
    // Between the dead zones the depth is (value - 8) / 111, where 111 is 119 - 8. So 64 reads 56
    // / 111, just over half.
    const std::pair<int, float> readings[] = { { 0, 0.0f }, { 8, 0.0f }, { 9, 1.0f / 111 }, { 64, 56.0f / 111 },
                                               { 118, 110.0f / 111 }, { 119, 1.0f }, { 127, 1.0f } };
    for (const auto& [value, depth] : readings)
        EXPECT_FLOAT_EQ (PedalReading::depthOf (value, PedalMode::continuous), depth) << value;

    // The two switched modes have no depths between: 63 reads as up and 64 as down.
    EXPECT_EQ (PedalReading::depthOf (63, PedalMode::switched), 0.0f);
    EXPECT_EQ (PedalReading::depthOf (64, PedalMode::switchedCatching), 1.0f);
}

TEST (HalfPedal, ReleaseSoundsWaitForThePedalToComeUpFully)
{
    using namespace build;
    const auto sound = [] { return sine (60, 100, { { Ids::release, 5.0 } }); };
    Instrument inst { layer ("notes", "Note On", { sound() }), layer ("rel", "Note Off", { sound() }),
                      layer ("rel ns", "Note Off (No Sustain)", { sound() }) };
    inst.setting (Ids::pedalmode, continuous);

    // The calls to play continue on one instrument, so the pedal position and the fading note
    // carry over from each to the next.
    inst.play ({ { 0, controllerChange (64, 64) }, { 100, noteOn (60) }, { 2400, noteOff (60) } }, 4800);
    EXPECT_EQ (inspect::soundingPlayers (inst.synth, SoundLayer::noteOn), 1) << "fading slowly, not yet damped";
    EXPECT_EQ (inspect::soundingPlayers (inst.synth, SoundLayer::noteOff), 0);
    EXPECT_EQ (inspect::soundingPlayers (inst.synth, SoundLayer::noteOffNoSustain), 0);

    inst.play ({ { 0, controllerChange (64, 30) } }, 480);
    EXPECT_EQ (inspect::soundingPlayers (inst.synth, SoundLayer::noteOff), 0) << "still partly down";

    // 5 lies below the dead zone's end at 8 and reads as fully up, while the 30 before it still
    // read 22 / 111.
    inst.play ({ { 0, controllerChange (64, 5) } }, 480);
    EXPECT_EQ (inspect::soundingPlayers (inst.synth, SoundLayer::noteOff), 1) << "up (in the dead zone): the damper lands";
    EXPECT_EQ (inspect::soundingPlayers (inst.synth, SoundLayer::noteOffNoSustain), 0) << "dropped, as after a sustained note";
    // Counting the pending players too shows that the sound was discarded and not merely
    // postponed.
    EXPECT_EQ (inspect::pendingPlayers (inst.synth, SoundLayer::noteOffNoSustain), 0);
}

/** Key down at 0, up at 0.5 s (a 1 s fade), pedal down `delay` later, up at 2 s; 3.5 s rendered. */
juce::AudioBuffer<float> caught (int pedalMode, double delay, int value, bool pedal = true)
{
    // With pedal false both pedal events are left out, which gives the plain fade to compare with.
    // The events are added in time order and need no sorting as long as the delay stays below 1.5
    // s.
    auto rig = steadyNote (1.0);
    rig.setting (Ids::pedalmode, pedalMode);
    std::vector<TimedEvent> events { { 0, noteOn (57, 127) }, { keyUp, noteOff (57) } };
    if (pedal)
        events.insert (events.end(), { { keyUp + at (delay), controllerChange (64, value) }, { at (2.0), controllerChange (64, 0) } });
    return rig.play (events, at (3.5));
}

TEST (PedalCatch, ACaughtNoteKeepsItsLevelWhileThePedalStaysDown)
{
    struct Case
    {
        int mode;
        double delay;
        int value;
    };
    // 122 is in the upper dead zone, so it must hold the note as firmly as 127.
    const Case cases[] = { { catching, 0.02, 127 }, { catching, 0.1, 127 }, { catching, 0.2, 127 },
                           { continuous, 0.1, 127 }, { continuous, 0.1, 122 } };

    for (const auto& c : cases)
    {
        const auto out = caught (c.mode, c.delay, c.value);
        const int catchAt = keyUp + at (c.delay);
        const auto atCatch = levelAt (out, catchAt);
        const auto beforeKeyUp = levelAt (out, keyUp - window);
        EXPECT_LT (atCatch, beforeKeyUp * 0.999f) << "it was fading";

        float lowest = atCatch;
        // The latest catch is at 0.7 s, so this second ends by 1.7 s, before the pedal rises at 2
        // s.
        for (int start = catchAt; start < catchAt + at (1.0); start += window)
            lowest = juce::jmin (lowest, levelAt (out, start));
        std::cout << "mode " << c.mode << ", caught after " << c.delay << " s: " << decibels (lowest) - decibels (atCatch)
                  << " dB over the next second\n";
        // The 1 dB allowance leaves room for the window's ripple, not for a continuing fade.
        EXPECT_GT (decibels (lowest), decibels (atCatch) - 1.0) << c.mode << " " << c.delay;

        // Released again, it fades on from where it was caught, over the rest of its fade.
        EXPECT_LT (levelAt (out, at (2.5)), atCatch * 0.7f);
        // A catch after 0.02 s leaves 0.98 s of the 1 s fade. Resumed at 2 s, it ends at 2.98 s,
        // so even the longest remainder is silent here.
        EXPECT_EQ (levelAt (out, at (3.0)), 0.0f);
    }
}

TEST (PedalCatch, WithoutTheCatchSettingThePedalLeavesAFadingNoteAlone)
{
    for (const double delay : { 0.02, 0.1, 0.2 })
    {
        const auto pressed = caught (switched, delay, 127);
        const auto plain = caught (switched, delay, 127, false);
        // Neither pressing nor lifting the pedal may alter a sample once the key is up in this
        // mode.
        EXPECT_EQ (maxDifference (pressed, plain), 0.0f) << delay;
        // At 1.0 s half of the 1 s fade has passed, so a straight fade stands at 0.5. This proves
        // that the two equal renders are really fading.
        EXPECT_LT (levelAt (pressed, at (1.0)), levelAt (pressed, keyUp - window) * 0.55f) << "half way through its fade";
    }
}
} // namespace
