/*
 * Loads one-layer oscillator instruments, renders them offline and checks pitch, level and
 * waveform from the samples alone. The pitch cases share one parameterized body, which adds a note
 * off when the layer needs one to sound. Each render builds its own synth, so no state passes from
 * one to the next.
 */
#include "support/InstrumentBuilder.h"
#include "support/Rendering.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;

struct PitchCase
{
    const char* what;
    int note;
    build::Properties properties;
    const char* trigger;
    // Cents from the synth's settings, added to the point's own detuneCents before rounding to
    // semitones.
    int settingsDetune;
    double expectedHz;
};

// gtest finds this by argument-dependent lookup; without it a failing case would be printed as raw
// bytes.
void PrintTo (const PitchCase& c, std::ostream* os) { *os << c.what; }

class OscillatorPitch : public ::testing::TestWithParam<PitchCase>
{
};

TEST_P (OscillatorPitch, SoundsAtTheExpectedFrequency)
{
    const auto& c = GetParam();
    PointSynthesizer synth;
    synth.setCurrentPlaybackSampleRate (rate);
    build::loadInMemory (synth, build::mapping ({ build::layer ("notes", c.trigger, { build::sine (c.note, 100, c.properties) }) }));
    synth.settings.settings.setProperty (Ids::detunecents, c.settingsDetune, nullptr);

    std::vector<TimedEvent> events { { 0, noteOn (c.note) } };
    if (juce::String (c.trigger) == "Note Off")
        events.push_back ({ 10, noteOff (c.note) });

    const auto out = render (synth, events, 24000);
    // Measuring from sample 2000 skips the onset, including that of a release sound started at
    // sample 10. The 0.1 percent tolerance is 0.44 Hz at A4, where a semitone is about 25 Hz.
    EXPECT_NEAR (measureFrequency (out, 0, 2000, 20000, rate), c.expectedHz, c.expectedHz * 0.001) << c.what;
}

// The summed cents act in whole semitones, rounded down: 50 + 40 = 90 gives 0, 80 + 40 = 120 gives
// 1, and -10 gives -1, hence 415.3 Hz.
INSTANTIATE_TEST_SUITE_P (
    Cases, OscillatorPitch,
    ::testing::Values (PitchCase { "A4", 69, {}, "Note On", 0, 440.0 },
                       PitchCase { "transpose 12", 69, { { Ids::transpose, 12 } }, "Note On", 0, 880.0 },
                       PitchCase { "release sound ignores transpose", 69, { { Ids::transpose, 12 }, { Ids::release, 5.0 } }, "Note Off", 0, 440.0 },
                       PitchCase { "90 cents truncate to nothing", 69, { { Ids::detuneCents, 50 } }, "Note On", 40, 440.0 },
                       PitchCase { "120 cents raise a semitone", 69, { { Ids::detuneCents, 80 } }, "Note On", 40, 466.1638 },
                       PitchCase { "-10 cents lower a semitone", 69, { { Ids::detuneCents, -10 } }, "Note On", 0, 415.3047 },
                       PitchCase { "no repitch plays the point's own note", 57, { { Ids::shouldRepitch, false } }, "Note On", 0, 220.0 }),
    [] (const auto& info) { return testName (info.param.what); });

TEST (Oscillator, VelocityScalesLevelBySensitivity)
{
    const auto levelAt = [] (int velocity, float sensitivity)
    {
        PointSynthesizer synth;
        synth.setCurrentPlaybackSampleRate (rate);
        build::loadInMemory (synth, build::mapping ({ build::layer ("notes", "Note On", { build::sine (69, 100) }) }));
        synth.settings.settings.setProperty (Ids::velsens, sensitivity, nullptr);
        const auto out = render (synth, { { 0, noteOn (69, velocity) } }, 4800);
        return peak (out, 1000, 3800);
    };

    // A sine's amplitude is the level squared; the level is 0.15 x velocity factor.
    EXPECT_NEAR (levelAt (127, 1.0f), 0.15f * 0.15f, 1e-4);
    EXPECT_NEAR (levelAt (127, 0.0f), levelAt (20, 0.0f), 1e-6);
    // Velocity 64 at half sensitivity gives 1 - 0.496 x 0.5 = 0.752, so the expected amplitude is
    // (0.15 x 0.752)^2, about 0.0127.
    const float factor = 1.0f - (1.0f - 64.0f / 127.0f) * 0.5f;
    EXPECT_NEAR (levelAt (64, 0.5f), std::pow (0.15f * factor, 2.0f), 1e-4);
}

TEST (Oscillator, NoiseStaysWithinItsBound)
{
    PointSynthesizer synth;
    synth.setCurrentPlaybackSampleRate (rate);
    build::loadInMemory (synth, build::mapping ({ build::layer ("noise", "Note On",
                                                                { build::sine (60, 100, { { Ids::waveform, 1 } }) }) }));
    const auto out = render (synth, { { 0, noteOn (60, 127) } }, 9600);
    const float level = 0.15f;
    EXPECT_GT (peak (out, 0, 9600), 0.0f);
    // An eighth of the level is 0.01875; the extra 1e-6 allows for float rounding.
    EXPECT_LE (peak (out, 0, 9600), 0.125f * level + 1e-6f);
}

TEST (Oscillator, UnknownWaveformIsSilent)
{
    PointSynthesizer synth;
    synth.setCurrentPlaybackSampleRate (rate);
    build::loadInMemory (synth, build::mapping ({ build::layer ("x", "Note On", { build::sine (60, 100, { { Ids::waveform, 7 } }) }) }));
    const auto out = render (synth, { { 0, noteOn (60) } }, 4800);
    EXPECT_EQ (peak (out, 0, 4800), 0.0f);
}
} // namespace
