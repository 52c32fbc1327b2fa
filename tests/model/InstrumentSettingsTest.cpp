/*
 * Checks the typed settings members against the ValueTree node behind them: what they read while
 * the node is empty, how loadFrom replaces its properties, and how getGlobalADSR turns the node's
 * values into an envelope. The tests write to the node and read through the members, so a member
 * that kept a stale value of its own would fail.
 */
#include "engine/PointSynthesizer.h"

#include <gtest/gtest.h>

namespace
{
TEST (InstrumentSettings, FreshSettingsReportDefaultsWithoutWritingTheNode)
{
    PointSynthesizer synth;
    const auto& s = synth.settings;

    EXPECT_EQ (s.pitchBendRange.get(), 2);
    EXPECT_FLOAT_EQ (s.velocitySensitivity.get(), 1.0f);
    EXPECT_FLOAT_EQ (s.reverseSampleLength.get(), 1.5f);
    EXPECT_FLOAT_EQ (s.reverseSampleLengthBpm.get(), 1.0f);
    EXPECT_EQ (s.noteSearchMode.get(), NoteSearchMode::preferAbove);
    EXPECT_EQ (s.reverseSamplers.get(), ReverseType::off);
    EXPECT_FALSE (s.useGlobalADSR.get());
    EXPECT_EQ (s.name.get(), "init");
    // Counted after the reads above, so a getter that stored its default in the node would be
    // caught here.
    EXPECT_EQ (s.settings.getNumProperties(), 0);
    EXPECT_TRUE (s.settings.getParent() != s.preset && s.preset.getParent() != s.settings);
}

TEST (InstrumentSettings, LoadFromReplacesAllPropertiesAndAddsGlobalADSR)
{
    PointSynthesizer synth;
    auto& s = synth.settings;
    s.settings.setProperty (Ids::toneshift, 3, nullptr);
    s.settings.setProperty (Ids::midichannel, 5, nullptr);
    EXPECT_EQ (s.toneShift.get(), 3);

    juce::ValueTree source (Ids::settings);
    source.setProperty (Ids::midichannel, 7, nullptr);
    source.setProperty (Ids::globalADSR, "x", nullptr);
    s.loadFrom (source);

    EXPECT_EQ (s.toneShift.get(), 0) << "a property missing from the source is removed";
    EXPECT_FALSE (s.settings.hasProperty (Ids::toneshift));
    EXPECT_EQ (s.midiChannel.get(), 7);
    EXPECT_EQ (s.settings[Ids::globalADSR].toString(), "x");

    // An invalid tree acts as an empty source: the earlier properties go, and globalADSR is still
    // added, present but void, which makes the count 1.
    s.loadFrom (juce::ValueTree());
    EXPECT_EQ (s.settings.getNumProperties(), 1);
    EXPECT_TRUE (s.settings.hasProperty (Ids::globalADSR));
    EXPECT_TRUE (s.settings[Ids::globalADSR].isVoid());
    EXPECT_EQ (s.midiChannel.get(), 0);
}

TEST (InstrumentSettings, GlobalEnvelopeFollowsTheSettingsNode)
{
    PointSynthesizer synth;
    auto& s = synth.settings;

    auto env = s.getGlobalADSR();
    EXPECT_FLOAT_EQ (env.attack, 0.0f);
    EXPECT_FLOAT_EQ (env.sustain, 1.0f) << "a missing sustain is 0 dB";

    s.settings.setProperty (Ids::attack, 0.25, nullptr);
    // Text must read as a number too, since values restored from XML arrive as strings.
    s.settings.setProperty (Ids::decay, "0.5", nullptr);
    s.settings.setProperty (Ids::release, 1.5, nullptr);
    s.settings.setProperty (Ids::sustain, -6.0, nullptr);
    env = s.getGlobalADSR();
    EXPECT_FLOAT_EQ (env.attack, 0.25f);
    EXPECT_FLOAT_EQ (env.decay, 0.5f);
    EXPECT_FLOAT_EQ (env.release, 1.5f);
    // Sustain is kept in decibels and read as gain: 10^(-6 / 20) is about 0.501.
    EXPECT_NEAR (env.sustain, 0.501f, 0.001f);

    // Must be full silence, not the 0.00001 that the formula gives.
    s.settings.setProperty (Ids::sustain, -100.0, nullptr);
    EXPECT_FLOAT_EQ (s.getGlobalADSR().sustain, 0.0f);

    juce::ValueTree restored (Ids::settings);
    // One bad value comes as text, the other as a real infinity; the envelope must be finite for
    // both.
    restored.setProperty (Ids::attack, "nan", nullptr);
    restored.setProperty (Ids::release, std::numeric_limits<double>::infinity(), nullptr);
    s.loadFrom (restored);
    env = s.getGlobalADSR();
    EXPECT_TRUE (std::isfinite (env.attack) && std::isfinite (env.release) && std::isfinite (env.sustain));
}
} // namespace
