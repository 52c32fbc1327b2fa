/*
 * Hands the settings node one absurd value at a time, then checks the numbers the engine's copies
 * read and the sound of a three-note chord. The copies are reached through a table keyed by
 * parameter id, so ranges from the parameter table can be held against them. One rig serves all
 * the cases, so each round has to end by cutting its notes and emptying the node, or the next
 * would inherit both.
 */
#include "model/ParameterTable.h"
#include "support/SamplerRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>

namespace
{
/** The engine's own copy of each parameter it reads from the settings node. */
const std::map<juce::String, std::function<double (const InstrumentSettings&)>>& engineCopies()
{
    using S = const InstrumentSettings&;
    // The keys are matched as text with the parameter ids, and a parameter without an entry here
    // is skipped without a failure. The bool is cast to int so that it reads 0 or 1 and fits the
    // same numeric check.
    static const std::map<juce::String, std::function<double (S)>> copies {
        { "toneshift", [] (S s) { return s.toneShift.get(); } },
        { "velsens", [] (S s) { return s.velocitySensitivity.get(); } },
        { "outputvol", [] (S s) { return s.outputVolume.get(); } },
        { "detunecents", [] (S s) { return s.detuneCents.get(); } },
        { "midichannel", [] (S s) { return s.midiChannel.get(); } },
        { "pitchbendrange", [] (S s) { return s.pitchBendRange.get(); } },
        { "sampleoffset", [] (S s) { return s.sampleOffset.get(); } },
        { "reversesamplers", [] (S s) { return (int) s.reverseSamplers.get(); } },
        { "reversesamplelength", [] (S s) { return s.reverseSampleLength.get(); } },
        { "reversesamplelengthbpm", [] (S s) { return s.reverseSampleLengthBpm.get(); } },
        { "attack", [] (S s) { return s.attack.get(); } },
        { "decay", [] (S s) { return s.decay.get(); } },
        { "sustain", [] (S s) { return s.sustain.get(); } },
        { "release", [] (S s) { return s.release.get(); } },
        { "pedalmode", [] (S s) { return s.pedalMode.get(); } },
        { "softpedal", [] (S s) { return s.softPedalDepth.get(); } },
        { "resonance", [] (S s) { return s.resonanceLevel.get(); } },
        { "velocitycurve", [] (S s) { return s.velocityCurve.get(); } },
        { "polyphony", [] (S s) { return s.polyphony.get(); } },
    };
    return copies;
}

/** What a settings node may be handed directly (a tool, a copied tree): numbers no parameter
    allows, numbers that are none, and text. */
std::vector<std::pair<const char*, juce::var>> absurdValues()
{
    const double inf = std::numeric_limits<double>::infinity();
    // The cast binds before the shift, so the huge integer is 2^62, which needs 64 bits. The
    // quoted numbers stay text in the var, a different path from the doubles of the same value.
    return { { "1e30", 1e30 },
             { "-1e30", -1e30 },
             { "NaN", std::numeric_limits<double>::quiet_NaN() },
             { "inf", inf },
             { "-inf", -inf },
             { "a huge integer", (juce::int64) 1 << 62 },
             { "a negative integer", -2147483647 },
             { "the text 1e30", "1e30" },
             { "the text -99999999999", "-99999999999" },
             { "text", "abc" },
             { "empty text", "" } };
}

/** Every copy the engine reads lies in its parameter's range (a level in decibels down to -100,
    where it silences), or is the value it reads absent. */
void expectLegalCopies (const InstrumentSettings& s, const std::string& when)
{
    for (const auto& info : parameterTable())
        if (const auto copy = engineCopies().find (info.id.toString()); copy != engineCopies().end())
        {
            const double value = copy->second (s);
            // The fallback is excused only while the property is missing. A value that is present
            // but unreadable, such as "abc", still has to end up inside the range.
            const bool absent = ! s.settings.hasProperty (info.id);
            // NaN in engineLowest means the parameter names no separate lower limit, so its range
            // start counts.
            const double lowest = std::isnan (info.engineLowest) ? info.start : info.engineLowest;
            // A NaN copy fails both comparisons, and it equals no fallback either, so it is always
            // reported.
            const bool legal = value >= lowest && value <= info.end;
            EXPECT_TRUE (legal || (absent && value == info.fallbackAs<double>()))
                << info.id.toString() << " reads " << value << when;
        }
}

TEST (AbsurdSettings, TheEngineReadsEveryNodeValueWithinItsParameterAndPlaysSanely)
{
    // Declared before the rig, which holds its address, so that it is destroyed after it.
    FixedTempo tempo (120.0);
    SamplerRig rig (fixtures::sineWave (220.0, 1.0, 48000.0, 0.5f, 2), 48000.0, 48000.0, 57, {}, &tempo);
    std::vector<juce::Identifier> ids { Ids::notesearchmode, Ids::useGlobalADSR, Ids::forwardcompressvoices,
                                        Ids::reversecompressvoices };
    for (const auto& info : parameterTable())
        ids.push_back (info.id);

    for (const auto& id : ids)
        for (const auto& [what, value] : absurdValues())
        {
            const auto when = " (" + id.toString().toStdString() + " = " + what + ")";
            // Set before the value under test: when the id is useGlobalADSR itself, the next line
            // must overwrite this one.
            rig.setting (Ids::useGlobalADSR, true); // as the instrument plays: its envelope settings heard
            rig.setting (id, value);
            // These two settings are tried with their partner at 1, so the absurd value does not
            // meet an absent one.
            if (id == Ids::reversesamplers || id == Ids::reversesamplelengthbpm)
                rig.setting (id == Ids::reversesamplers ? Ids::reversesamplelengthbpm : Ids::reversesamplers, 1);
            // Checked before any audio is rendered, so a copy has to be legal as soon as the node
            // is set.
            expectLegalCopies (rig.synth.settings, when);

            const auto out = rig.play ({ { 0, noteOn (45, 127) },
                                         { 0, noteOn (57, 127) },
                                         { 0, noteOn (69, 127) },
                                         { 9600, noteOff (45) },
                                         { 9600, noteOff (57) },
                                         { 9600, noteOff (69) } },
                                       14400);
            EXPECT_TRUE (allFinite (out)) << when;
            // Three notes of a 0.5 sine reach about 1.5 at unity gain. The limit of 100 leaves
            // room for loud but legal settings and catches runaway levels.
            EXPECT_LT (peak (out, 0, out.getNumSamples()), 100.0f) << when;

            // Cut without a tail, as an extreme release could ring on into the next case.
            rig.synth.allNotesOff (0, false);
            rig.synth.settings.settings.removeAllProperties (nullptr);
        }
}
} // namespace
