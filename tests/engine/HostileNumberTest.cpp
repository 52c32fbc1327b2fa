#include "model/MappingNumbers.h"
#include "support/Rendering.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;

enum class Target
{
    sampler,        // the one sampler point of a looped recording
    samplerLayer,   // its layer
    releaseSampler, // the point of a "Note Off" layer beside it, playing at the release velocity
    oscillator,     // the one oscillator point of a mapping of its own, playing its own note
    oscillatorPoint // its place
};

/** One hostile number, written as text into the mapping file the instrument reads. */
struct HostileCase
{
    const char* name;
    Target target;
    const juce::Identifier& id;
    const char* text;
    float loudestFactor; // how much louder than the clean mapping it may play
};

juce::ValueTree cleanMapping (Target target, kit::MonolithBuilder& monolith)
{
    if (target == Target::oscillator || target == Target::oscillatorPoint)
        return kit::mappingNode ({ kit::layerNode ("tones", "Note On",
                                                   { kit::soundNode ("basic-synth", 60, 64,
                                                                     { { Ids::shouldRepitch, false },
                                                                       { Ids::gain, 1.0 },
                                                                       { Ids::sustain, 1.0 },
                                                                       { Ids::release, 0.1 } }) }) });

    const auto range = monolith.append (fixtures::sineWave (220.0, 1.0, rate, 0.5f));
    const auto knock = monolith.append (fixtures::sineWave (880.0, 0.2, rate, 0.5f));
    const auto notes = kit::monolithSampler (range, rate, 60, 64,
                                             { { Ids::loopMode, 1 },
                                               { Ids::loopStart, 0.5 },
                                               { Ids::loopEnd, 0.9 },
                                               { Ids::loopCrossfadeSeconds, 0.01 },
                                               { Ids::release, 0.2 },
                                               { Ids::shouldUseVelocity, true } });
    const auto releases = kit::monolithSampler (
        knock, rate, 60, 64,
        { { Ids::maxNoteOnLength, 2.0 }, { Ids::release, 0.05 }, { Ids::shouldUseVelocity, true } });
    return kit::mappingNode (
        { kit::layerNode ("notes", "Note On", { notes }), kit::layerNode ("release", "Note Off", { releases }) });
}

/** The mapping, with the hostile number when given, played with notes and the sustain pedal over
    both the held and the released stages. */
juce::AudioBuffer<float> play (const juce::File& folder, Target target, const HostileCase* hostile = nullptr)
{
    kit::MonolithBuilder monolith (1, rate);
    auto root = cleanMapping (target, monolith);
    if (monolith.view().getNumSamples() == 0)
        monolith.append (fixtures::sineWave (220.0, 0.1, rate)); // a set has a monolith

    if (hostile != nullptr)
    {
        auto layer = root.getChild (target == Target::releaseSampler ? 1 : 0);
        auto sound = layer.getChildWithName (Ids::sounds).getChild (0);
        auto node = target == Target::samplerLayer      ? layer
                    : target == Target::oscillatorPoint ? sound.getChildWithName (Ids::point)
                                                        : sound;
        node.setProperty (hostile->id, hostile->text, nullptr);
    }

    PointSynthesizer synth;
    synth.setCurrentPlaybackSampleRate (rate);
    fixtures::loadAndWait (synth, fixtures::writeSet (folder, "set", root, monolith));
    return render (synth,
                   { { 0, noteOn (60, 100) },
                     { 4000, pedal (true) },
                     { 12000, noteOff (60) },
                     { 20000, noteOn (67, 60) },
                     { 30000, pedal (false) },
                     { 40000, noteOff (67) },
                     { 44000, noteOn (48, 127) },
                     { 56000, noteOff (48) } },
                   72000);
}

class HostileNumber : public ::testing::TestWithParam<HostileCase>
{
};

TEST_P (HostileNumber, PlaysFiniteAndNoLouderThanItsRangeAllows)
{
    const auto& c = GetParam();
    TempFolder cleanFolder, hostileFolder;
    const auto reference = play (cleanFolder.get(), c.target);
    const auto out = play (hostileFolder.get(), c.target, &c);

    ASSERT_TRUE (allFinite (reference));
    EXPECT_TRUE (allFinite (out)) << c.id.toString() << "=" << c.text;
    // However long the notes ring, no more than the three played sound at once.
    const auto loudest = peak (reference, 0, reference.getNumSamples());
    ASSERT_GT (loudest, 0.0f);
    EXPECT_LE (peak (out, 0, out.getNumSamples()), 3.0f * loudest * c.loudestFactor)
        << c.id.toString() << "=" << c.text;
}

// A gain taken at its limit plays at most that much louder than the clean mapping's gain of 1.
const float gainLimit = (float) MappingNumbers::gain.highest;

const HostileCase hostileCases[] = {
    { "gain huge", Target::sampler, Ids::gain, "1e38", gainLimit },
    { "gain beyond a float", Target::sampler, Ids::gain, "1e39", gainLimit },
    { "gain nan", Target::sampler, Ids::gain, "nan", 1.0f },
    { "gain minus infinity", Target::sampler, Ids::gain, "-inf", 1.0f },
    { "layer gain huge", Target::samplerLayer, Ids::gain, "1e38", gainLimit },
    { "layer gain nan", Target::samplerLayer, Ids::gain, "nan", 1.0f },
    { "sustain nan", Target::sampler, Ids::sustain, "nan", 1.0f },
    { "sustain huge", Target::sampler, Ids::sustain, "1e30", 1.0f },
    { "attack huge", Target::sampler, Ids::attack, "1e38", 1.0f },
    { "attack negative", Target::sampler, Ids::attack, "-1e38", 1.0f },
    { "release huge", Target::sampler, Ids::release, "1e38", 1.0f },
    { "release minus infinity", Target::sampler, Ids::release, "-inf", 1.0f },
    { "hold huge", Target::sampler, Ids::hold, "1e38", 1.0f },
    { "note length overflowing", Target::releaseSampler, Ids::maxNoteOnLength, "1e309", 1.0f },
    { "detune huge", Target::sampler, Ids::detuneCents, "2147483647", 1.0f },
    { "root huge", Target::sampler, Ids::rootMidiNote, "2147483647", 1.0f },
    { "sample rate huge", Target::sampler, Ids::sourceSampleRate, "2147483647", 1.0f },
    { "loop start nan", Target::sampler, Ids::loopStart, "nan", 1.0f },
    { "loop end huge", Target::sampler, Ids::loopEnd, "1e38", 1.0f },
    { "loop crossfade nan", Target::sampler, Ids::loopCrossfadeSeconds, "nan", 1.0f },
    { "oscillator sustain nan", Target::oscillator, Ids::sustain, "nan", 1.0f },
    { "oscillator transpose huge", Target::oscillator, Ids::transpose, "2147483647", 1.0f },
    { "oscillator placed far", Target::oscillatorPoint, Ids::noteVel, "2147483647|64", 1.0f },
};

INSTANTIATE_TEST_SUITE_P (Cases, HostileNumber, ::testing::ValuesIn (hostileCases),
                          [] (const auto& info) { return testName (info.param.name); });
} // namespace
