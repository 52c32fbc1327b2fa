/*
 * Strikes one or two keys on small instruments whose layers hold a point made of several
 * sub-points, then checks which sub-points sound, wait or lose their slot. The sines from
 * ownPitchSines go into such a point through multiLayer, and the results are read from the
 * rendered audio or from the synth's voices. An instrument keeps its state between play calls, and
 * event frames count from the start of each call.
 */
#include "model/MultiPoint.h"

#include "support/Instrument.h"
#include "support/SynthInspection.h"

#include <gtest/gtest.h>

namespace
{
using namespace build;
constexpr double rate = Instrument::rate;

/** Oscillators at their own notes, so each sub-point is known by its frequency. */
std::vector<juce::ValueTree> ownPitchSines (std::initializer_list<int> notes, double release = 0.0)
{
    std::vector<juce::ValueTree> out;
    for (const int n : notes)
        out.push_back (sine (n, 100, { { Ids::shouldRepitch, false }, { Ids::release, release } }));
    return out;
}

juce::ValueTree multiLayer (const juce::String& trigger, MultiPoint::MultiType type,
                            std::vector<juce::ValueTree> sounds)
{
    return layer (trigger, trigger, { kit::multiNode (60, 100, type, sounds) });
}

TEST (MultiPoints, RoundRobinPlaysItsSubPointsInTurn)
{
    Instrument inst { multiLayer ("Note On", MultiPoint::roundRobin, ownPitchSines ({ 57, 69, 81 })) };

    // The turn begins at the second sub-point: notes 57, 69 and 81 are 220, 440 and 880 Hz, so the
    // third strike wraps to 220.
    for (const double expected : { 440.0, 880.0, 220.0, 440.0 })
    {
        const auto out = inst.play ({ { 0, noteOn (60) }, { 4800, noteOff (60) } }, 9600);
        EXPECT_NEAR (measureFrequency (out, 0, 500, 4000, rate), expected, 1.0);
    }
}

TEST (MultiPoints, NoteOnSoundsStartAtOnceAndReleaseSoundsWaitForTheKey)
{
    Instrument inst { multiLayer ("Note On", MultiPoint::all, ownPitchSines ({ 60, 64 }, 0.01)),
                      multiLayer ("Note Off", MultiPoint::all, ownPitchSines ({ 72, 76 }, 0.05)) };

    inst.play ({ { 0, noteOn (60) } }, 4800);
    EXPECT_EQ (inspect::soundingPlayers (inst.synth, SoundLayer::noteOn), 2);
    EXPECT_EQ (inspect::pendingPlayers (inst.synth, SoundLayer::noteOff), 2);

    const auto out = inst.play ({ { 0, noteOff (60) } }, 4800);
    // At 48 kHz the note-on tails last 480 frames and the release sounds fade over 2400, so frames
    // 1000 to 1999 can only hold release sounds.
    EXPECT_GT (peak (out, 1000, 1000), 0.0f) << "the release sounds play";
    EXPECT_EQ (inspect::activeNoteVoices (inst.synth), 0) << "and everything ended with its release";
}

TEST (MultiPoints, ASingleInstanceMultiSoundsOnceUntilEverythingElseEnded)
{
    Instrument inst { layer ("notes", "Note On", { sine (60, 100, { { Ids::release, 0.01 } }) }),
                      multiLayer ("Note On (1)", MultiPoint::all, ownPitchSines ({ 36 }, 0.01)) };

    inst.play ({ { 0, noteOn (60) }, { 100, noteOn (62) } }, 480);
    EXPECT_EQ (inspect::soundingPlayers (inst.synth, SoundLayer::noteOnSingle), 1);

    inst.play ({ { 0, noteOff (60) }, { 0, noteOff (62) } }, 9600);
    EXPECT_EQ (inspect::activeNoteVoices (inst.synth), 0);
}

TEST (MultiPoints, MoreSubPointsThanAVoiceHoldsKeepTheNewest)
{
    std::vector<juce::ValueTree> many;
    for (int i = 0; i < 70; ++i)
        many.push_back (sine (30 + i, 100, { { Ids::shouldRepitch, false }, { Ids::gain, 0.01 } }));
    Instrument inst { multiLayer ("Note On", MultiPoint::all, many) };

    const auto out = inst.play ({ { 0, noteOn (60) } }, 4800);
    EXPECT_TRUE (allFinite (out));

    const auto* voice = inst.synth.getPointVoice (inspect::voicePlayingNote (inst.synth, 60));
    ASSERT_EQ (voice->getPlayers().size(), (size_t) VoicePoint::maxPlayers);

    auto* multi = dynamic_cast<MultiPoint*> (inst.synth.layers[0]->points[0].get());
    // Looks for the sub-point by identity in all players, so the result does not depend on which
    // slot it landed in.
    const auto holds = [&] (int subPoint)
    {
        for (const auto& player : voice->getPlayers())
            if (player->point.get() == multi->subLayer().points[subPoint].get())
                return true;
        return false;
    };

    // With 64 slots for 70 sub-points, 0 to 5 lose their place and 6 to 69 remain.
    for (int i = 0; i < 70; ++i)
        EXPECT_EQ (holds (i), i >= 6) << "sub-point " << i << ": the six oldest slots were replaced";
}
} // namespace
