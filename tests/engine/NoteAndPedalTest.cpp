/*
 * Sends timed MIDI events to small oscillator instruments and checks how keys, pedals and
 * controllers start, hold, release and steal voices. The usual path is to build layers with a
 * trigger name, play a block of events, then count sounding or pending players in the synth or
 * measure the peak of the output. Several play calls on one instrument continue the same
 * performance, so their order matters, and event frames start at 0 again in each call. The
 * undamped-key tests at the end also load a mapping with its own damper boundary and compare
 * levels before and after the key is released.
 */
#include "support/Instrument.h"
#include "support/SamplerRig.h"
#include "support/SynthInspection.h"

#include <gtest/gtest.h>

namespace
{
using namespace build;
constexpr double rate = Instrument::rate;

// Long releases keep released players audible, so the tests can see which ones are sounding.
juce::ValueTree notes()
{
    return layer ("notes", "Note On", { sine (60, 100, { { Ids::release, 5.0 } }) });
}
juce::ValueTree releaseSounds()
{
    return layer ("rel", "Note Off", { sine (60, 100, { { Ids::release, 5.0 } }) });
}
juce::ValueTree releaseNoSustain()
{
    return layer ("rel ns", "Note Off (No Sustain)", { sine (60, 100, { { Ids::release, 5.0 } }) });
}

TEST (NoteRelease, WithoutPedalReleasesNoteAndStartsBothReleaseSounds)
{
    Instrument inst { notes(), releaseSounds(), releaseNoSustain() };
    inst.play ({ { 0, noteOn (60) } }, 4800);

    // Both release sounds are already attached to the voice at key-down and only wait; the key-up
    // below turns them from pending into sounding.
    EXPECT_EQ (inspect::soundingPlayers (inst.synth, SoundLayer::noteOn), 1);
    EXPECT_EQ (inspect::pendingPlayers (inst.synth, SoundLayer::noteOff), 1);
    EXPECT_EQ (inspect::pendingPlayers (inst.synth, SoundLayer::noteOffNoSustain), 1);

    inst.play ({ { 0, noteOff (60) } }, 480);
    EXPECT_EQ (inspect::soundingPlayers (inst.synth, SoundLayer::noteOff), 1);
    EXPECT_EQ (inspect::soundingPlayers (inst.synth, SoundLayer::noteOffNoSustain), 1);
    EXPECT_FALSE (inst.synth.getVoice (inspect::voicePlayingNote (inst.synth, 60))->isKeyDown());
}

TEST (NoteRelease, PedalHoldsTheNoteAndItsReleaseStartsOnlyTheSustainedReleaseSound)
{
    // The note's release is only 10 ms here, so that it has surely ended by the time the players
    // are counted after the pedal rises.
    Instrument inst { layer ("notes", "Note On", { sine (60, 100, { { Ids::release, 0.01 } }) }), releaseSounds(),
                      releaseNoSustain() };

    inst.play ({ { 0, pedal (true) }, { 100, noteOn (60) }, { 2400, noteOff (60) } }, 9600);
    EXPECT_EQ (inspect::soundingPlayers (inst.synth, SoundLayer::noteOn), 1) << "held by the pedal";
    EXPECT_EQ (inspect::soundingPlayers (inst.synth, SoundLayer::noteOff), 0);
    // The No Sustain sound is already out at this point: the key went up while the pedal was down,
    // and the pedal's release must not bring it back.
    EXPECT_EQ (inspect::soundingPlayers (inst.synth, SoundLayer::noteOffNoSustain), 0);

    const auto out = inst.play ({ { 0, pedal (false) } }, 9600);
    EXPECT_EQ (inspect::soundingPlayers (inst.synth, SoundLayer::noteOn), 0) << "released by the pedal, 10 ms tail";
    EXPECT_EQ (inspect::soundingPlayers (inst.synth, SoundLayer::noteOff), 1);
    EXPECT_EQ (inspect::soundingPlayers (inst.synth, SoundLayer::noteOffNoSustain), 0) << "dropped on pedal release";
    EXPECT_EQ (inspect::pendingPlayers (inst.synth, SoundLayer::noteOffNoSustain), 0);
    // The note's own tail is over after 480 frames, so a signal from frame 4800 on comes from the
    // release sound.
    EXPECT_GT (peak (out, 4800, 4800), 0.0f);
}

TEST (NoteRelease, HeldKeyKeepsSoundingWhenThePedalRises)
{
    Instrument inst { notes() };
    inst.play ({ { 0, noteOn (60) }, { 1000, pedal (true) }, { 2000, pedal (false) } }, 4800);
    EXPECT_TRUE (inst.synth.getVoice (inspect::voicePlayingNote (inst.synth, 60))->isKeyDown());
    EXPECT_EQ (inspect::soundingPlayers (inst.synth, SoundLayer::noteOn), 1);
    // The pedal went down and up again while the key was held, so the player must not even be
    // marked as released; a sounding count alone would not show that, since a 5 s fade still
    // sounds.
    EXPECT_FALSE (inst.synth.getPointVoice (inspect::voicePlayingNote (inst.synth, 60))->getPlayers()[0]->isReleased);
}

TEST (NoteRelease, APedalTapLeavesFadesThatAlreadyRunAlone)
{
    // The key goes up at 0.1 s without the pedal; a tap at 1.2 s must neither restart nor cut a fade.
    for (const char* trigger : { "Note On", "Note Off", "Note Off (No Sustain)" })
    {
        // Renders the same performance with or without the pedal tap. The 2 s release that begins
        // at 0.1 s runs to 2.1 s, past the 1.6 s rendered, so the fade is still under way at each
        // point compared.
        const auto play = [trigger] (bool tap)
        {
            Instrument inst { layer ("l", trigger, { sine (69, 100, { { Ids::release, 2.0 } }) }) };
            std::vector<TimedEvent> events { { 0, noteOn (69, 127) }, { (int) (0.1 * rate), noteOff (69) } };
            if (tap)
                events.insert (events.end(),
                               { { (int) (1.2 * rate), pedal (true) }, { (int) (1.22 * rate), pedal (false) } });
            return inst.play (events, (int) (1.6 * rate));
        };

        const auto plain = play (false), tapped = play (true);
        // One window lies before the tap at 1.2 s, one just after the pedal is up again at 1.22 s,
        // and one later, where a restarted fade would still show as a different level.
        for (const double t : { 1.15, 1.25, 1.5 })
        {
            const int at = (int) (t * rate);
            EXPECT_GT (peak (plain, at, 480), 0.0f) << trigger << " at " << t;
            EXPECT_NEAR (peak (tapped, at, 480), peak (plain, at, 480), 1e-6f) << trigger << " at " << t;
        }
    }
}

TEST (NoteRelease, ReleaseFadesOverTheReleaseTimeAndFreesTheVoice)
{
    Instrument inst { layer ("notes", "Note On", { sine (69, 100, { { Ids::release, 0.1 } }) }) };
    const auto out = inst.play ({ { 0, noteOn (69, 127) }, { 4800, noteOff (69) } }, 14400);

    const float held = peak (out, 2400, 2400);
    EXPECT_NEAR (held, 0.0225f, 0.001f);
    // The fade is linear over 4800 frames from the key-up at 4800, so its middle is frame 7200 and
    // the window of 200 frames is centred on it.
    EXPECT_NEAR (peak (out, 4800 + 2400 - 100, 200), held * 0.5f, held * 0.05f) << "half way through the release";
    // The fade ends at frame 9600; the window starts 100 frames later and must be exactly silent,
    // not merely quiet.
    EXPECT_EQ (peak (out, 4800 + 4900, 4000), 0.0f);
    EXPECT_EQ (inspect::activeNoteVoices (inst.synth), 0);
    EXPECT_EQ (inst.synth.getVoice (2)->getPlayingChannel(), 0);
}

TEST (NoteRelease, ReleaseSoundIsSofterTheLongerTheKeyWasHeld)
{
    // Returns the peak of the release sound shortly after key-up. The note layer has gain 0, so it
    // adds nothing to the measurement, and the 5 s release hardly lowers the peak within the 2400
    // frames measured.
    const auto releaseLevel = [] (double heldSeconds, double maxLength)
    {
        Instrument inst { layer ("notes", "Note On", { sine (60, 100, { { Ids::gain, 0.0 } }) }),
                          layer ("rel", "Note Off",
                                 { sine (69, 100, { { Ids::release, 5.0 }, { Ids::maxNoteOnLength, maxLength } }) }) };
        const int offAt = (int) (heldSeconds * rate);
        const auto out = inst.play ({ { 0, noteOn (69, 127) }, { offAt, noteOff (69) } }, offAt + 4800);
        return peak (out, offAt + 100, 2400);
    };

    // A maximum length of 0 switches the dependence on held time off, which makes this the
    // reference level.
    const float full = releaseLevel (1.0, 0.0);
    ASSERT_GT (full, 0.0f);
    // The oscillator's amplitude is its level squared, and its level follows the velocity.
    EXPECT_NEAR (releaseLevel (1.0, 2.0), full * 0.25f, full * 0.02f);
    // Held for 3 s against a maximum of 2 s, the level stops at zero instead of turning negative,
    // which squaring would make audible again.
    EXPECT_EQ (releaseLevel (3.0, 2.0), 0.0f);
}

TEST (NoteRelease, AHeldDecayMakesTheReleaseSoundSofterInDecibelsPerHeldSecond)
{
    // The time counts until the release sound starts: the key's release, or the pedal's after it.
    const struct
    {
        double keyUp, pedalUp; // seconds; no pedal when pedalUp is 0
        // The expected level is the held seconds times the fall: 3 s at 6 dB/s give -18 dB, and a
        // key up at 1 s with the pedal up at 2.5 s gives 2.5 * 6 = -15 dB.
        double decibelsPerSecond, expectedDb;
    } cases[] = { { 1.0, 0.0, 6.0, -6.0 }, { 3.0, 0.0, 6.0, -18.0 }, { 1.0, 2.5, 6.0, -15.0 }, { 3.0, 0.0, 0.0, 0.0 } };

    const auto releaseLevel = [] (double keyUp, double pedalUp, double fall)
    {
        Instrument inst { layer ("notes", "Note On", { sine (60, 100, { { Ids::gain, 0.0 } }) }),
                          layer ("rel", "Note Off",
                                 { sine (69, 100, { { Ids::release, 5.0 }, { Ids::heldDecayDbPerSecond, fall } }) }) };
        // Without a pedal the release sound starts at key-up, and pedalUp is 0, so the later of
        // the two times is the start in both cases.
        const int offAt = (int) (keyUp * rate), startsAt = (int) (juce::jmax (keyUp, pedalUp) * rate);
        std::vector<TimedEvent> events { { 0, noteOn (69, 127) }, { offAt, noteOff (69) } };
        // The pedal goes down at frame 100, well before the key is released, so that the key-up
        // finds it held and the release sound has to wait.
        if (pedalUp > 0.0)
            events.insert (events.end(), { { 100, juce::MidiMessage::controllerEvent (1, 64, 127) },
                                           { (int) (pedalUp * rate), juce::MidiMessage::controllerEvent (1, 64, 0) } });
        const auto out = inst.play (events, startsAt + 4800);
        return peak (out, startsAt + 100, 2400);
    };

    // The level with no decay is the reference; dividing by it cancels the oscillator's own level,
    // so only the decay is left in decibels.
    const float full = releaseLevel (1.0, 0.0, 0.0);
    ASSERT_GT (full, 0.0f);
    for (const auto& c : cases)
        EXPECT_NEAR (juce::Decibels::gainToDecibels (releaseLevel (c.keyUp, c.pedalUp, c.decibelsPerSecond) / full),
                     c.expectedDb, 0.2)
            << c.keyUp << " s, pedal " << c.pedalUp << " s, " << c.decibelsPerSecond << " dB/s";
}

TEST (NoteRelease, GlobalEnvelopeShapesNoteOnButNotTheReleaseFade)
{
    Instrument inst { layer ("notes", "Note On", { sine (69, 100, { { Ids::attack, 0.0 } }) }) };
    auto& s = inst.synth.settings.settings;
    // The global attack of 0.1 s must win over the point's own attack of 0, with which the note
    // would be at full level from the start.
    s.setProperty (Ids::useGlobalADSR, true, nullptr);
    s.setProperty (Ids::attack, 0.1, nullptr);
    s.setProperty (Ids::sustain, 0.0, nullptr);

    const auto out = inst.play ({ { 0, noteOn (69, 127) } }, 9600);
    EXPECT_NEAR (peak (out, 2300, 200), 0.0225f * 0.5f, 0.002f) << "half way up a 100 ms attack";
    // The attack is over at frame 4800. The note is still expected at its full level although the
    // sustain is set to 0.0, so that value does not mean silence here.
    EXPECT_NEAR (peak (out, 7000, 2000), 0.0225f, 0.001f);
}

TEST (PedalLayers, PedalSoundsPlayOnTheirOwnVoicesOncePerPress)
{
    Instrument inst { notes(), layer ("pedal on", "Sustain On", { sine (40, 100, { { Ids::release, 1.0 } }) }),
                      layer ("pedal off", "Sustain Off", { sine (45, 100, { { Ids::release, 1.0 } }) }) };
    auto& synth = inst.synth;

    // A pedal-up as the very first event must start nothing: the release sound needs a press
    // before it.
    inst.play ({ { 0, pedal (false) } }, 480);
    EXPECT_FALSE (synth.getVoice (synth.pedalUpVoiceIndex)->isVoiceActive()) << "no release without a press";

    inst.play ({ { 0, pedal (true) } }, 480);
    // The start order changes when a voice is started anew, so keeping the value shows below that
    // the second press did not retrigger the sound, which a count of sounding players could not
    // tell.
    const auto firstStart = synth.getVoice (synth.pedalDownVoiceIndex)->getStartOrder();
    EXPECT_TRUE (synth.getVoice (synth.pedalDownVoiceIndex)->isVoiceActive());
    EXPECT_EQ (inspect::soundingPlayers (synth, SoundLayer::sustainOn), 1);

    inst.play ({ { 0, pedal (true) } }, 480);
    EXPECT_EQ (synth.getVoice (synth.pedalDownVoiceIndex)->getStartOrder(), firstStart)
        << "a repeated press starts nothing";

    inst.play ({ { 0, pedal (false) } }, 480);
    EXPECT_TRUE (synth.getVoice (synth.pedalUpVoiceIndex)->isVoiceActive());
    EXPECT_EQ (inspect::soundingPlayers (synth, SoundLayer::sustainOff), 1);
    EXPECT_EQ (inspect::soundingPlayers (synth, SoundLayer::sustainOn), 1)
        << "the press sound is not stopped by the release";

    inst.play ({ { 0, pedal (true) } }, 480);
    // The stopped sound must be gone within these 480 frames, far sooner than its own release of 1
    // s would take.
    EXPECT_EQ (inspect::soundingPlayers (synth, SoundLayer::sustainOff), 0) << "a new press stops the release sound";
    EXPECT_EQ (inspect::activeNoteVoices (synth), 0) << "pedal sounds never take note voices";
}

TEST (RepeatedKey, NewVoiceForTheKeyAndTheOldReleaseSoundIsCancelled)
{
    Instrument inst { notes(), releaseSounds() };
    // The pedal holds the first strike after its key-up at 1000, so its release sound is still
    // pending when the key is struck again at 2000. Both notes go on sounding, but the first voice
    // gives up its release sound; otherwise two would start together when the pedal rises.
    inst.play ({ { 0, pedal (true) }, { 100, noteOn (60) }, { 1000, noteOff (60) }, { 2000, noteOn (60) } }, 4800);

    EXPECT_EQ (inspect::soundingPlayers (inst.synth, SoundLayer::noteOn), 2);
    EXPECT_EQ (inspect::pendingPlayers (inst.synth, SoundLayer::noteOff), 1) << "only the newest voice keeps one";
}

TEST (SingleInstance, OneInstanceUntilEverythingElseHasEnded)
{
    Instrument inst { layer ("notes", "Note On", { sine (60, 100, { { Ids::release, 0.01 } }) }),
                      layer ("drone", "Note On (1)", { sine (36, 100, { { Ids::release, 0.01 } }) }) };

    inst.play ({ { 0, noteOn (60) }, { 100, noteOn (62) } }, 480);
    EXPECT_EQ (inspect::soundingPlayers (inst.synth, SoundLayer::noteOnSingle), 1);

    // Both keys go up, and their 10 ms tails end within this block. The drone is let go only after
    // that, so the extra empty block gives its own tail time to finish.
    inst.play ({ { 0, noteOff (60) }, { 0, noteOff (62) } }, 4800);
    EXPECT_EQ (inspect::soundingPlayers (inst.synth, SoundLayer::noteOn), 0);
    inst.play ({}, 4800);
    EXPECT_EQ (inspect::soundingPlayers (inst.synth, SoundLayer::noteOnSingle), 0)
        << "released once nothing else sounds";
}

TEST (ChannelFilter, OnlyTheChosenChannelPlaysAndPitchWheelIsNotFiltered)
{
    Instrument inst { notes() };
    inst.synth.settings.settings.setProperty (Ids::midichannel, 3, nullptr);

    inst.play ({ { 0, noteOn (60, 100, 1) }, { 0, pedal (true, 1) } }, 480);
    // Neither the note nor the pedal on channel 1 may leave a trace, since a pedal remembered from
    // a filtered channel could hold notes later.
    EXPECT_EQ (inspect::activeNoteVoices (inst.synth), 0);
    EXPECT_FALSE (inst.synth.sustainPedalsDown[1]);

    inst.play ({ { 0, noteOn (60, 100, 3) } }, 480);
    const int v = inspect::voicePlayingNote (inst.synth, 60);
    ASSERT_GE (v, 0);

    inst.play ({ { 0, noteOff (60, 1) } }, 480);
    EXPECT_TRUE (inst.synth.getVoice (v)->isKeyDown()) << "note-off on another channel is ignored";

    inst.play ({ { 0, juce::MidiMessage::pitchWheel (1, 0) } }, 480);
    // 8192 is the centre position of the 14-bit wheel. The message carries 0, so an unchanged 8192
    // shows that the sounding voice ignored it, while the idle voice next to it took the 0.
    EXPECT_EQ (inst.synth.getPointVoice (v)->getPitchWheel(), 8192) << "wheel on channel 1 misses a channel-3 voice";
    EXPECT_EQ (inst.synth.getPointVoice (v + 1)->getPitchWheel(), 0) << "idle voices answer every channel";

    inst.play ({ { 0, juce::MidiMessage::pitchWheel (3, 16383) } }, 480);
    EXPECT_EQ (inst.synth.getPointVoice (v)->getPitchWheel(), 16383);
}

TEST (AllNotesOff, ControllersStopTheChannelsVoicesWithoutTailAndClearItsPedal)
{
    // 120 is All Sound Off and 123 is All Notes Off in the MIDI standard; both are expected to act
    // alike here, although the notes have a release of 5 s and the pedal is down.
    for (const int controller : { 120, 123 })
    {
        Instrument inst { notes() };
        inst.play ({ { 0, noteOn (60) }, { 0, noteOn (64) }, { 10, pedal (true) }, { 10, pedal (true, 2) } }, 480);
        ASSERT_EQ (inspect::activeNoteVoices (inst.synth), 2);

        const auto out = inst.play ({ { 0, juce::MidiMessage::controllerEvent (1, controller, 0) } }, 960);
        EXPECT_EQ (inspect::activeNoteVoices (inst.synth), 0) << controller;
        EXPECT_FALSE (inst.synth.sustainPedalsDown[1]);
        EXPECT_TRUE (inst.synth.sustainPedalsDown[2]) << "another channel's pedal still holds its notes";
        // 5 ms are 240 frames at 48 kHz, so the output from frame 480 on must be exactly zero.
        EXPECT_EQ (peak (out, 480, 480), 0.0f) << "gone within the 5 ms stop fade";
    }
}

TEST (VoiceStealing, TakesTheOldestReleasedVoiceAndSparesTheOuterHeldNotes)
{
    Instrument inst { notes() };
    std::vector<TimedEvent> events;
    // Fills 64 voices with notes 30 to 93. The strikes are 40 frames apart so that each gets its
    // own split instead of being merged with the one before; the last falls on frame 2520, ahead
    // of the key-ups at 3000.
    for (int i = 0; i < 64; ++i)
        events.push_back ({ i * 40, noteOn (30 + i) });
    // Note 50 is released first in the event list on purpose: the choice must follow the start of
    // the voice, not the order of the key-ups. The 5 s release keeps both voices active, so the
    // count stays at 64.
    events.push_back ({ 3000, noteOff (50) });
    events.push_back ({ 3000, noteOff (40) }); // 40 started earlier: it is the oldest released voice
    inst.play (events, 3600);
    ASSERT_EQ (inspect::activeNoteVoices (inst.synth), 64);

    // The voice index has to be read before the next strike, because afterwards that voice plays
    // the new note and can no longer be found by the old one.
    const int voiceOf40 = inspect::voicePlayingNote (inst.synth, 40);
    inst.play ({ { 0, noteOn (100) } }, 480);
    EXPECT_EQ (inspect::voicePlayingNote (inst.synth, 100), voiceOf40);

    const int voiceOf50 = inspect::voicePlayingNote (inst.synth, 50);
    inst.play ({ { 0, noteOn (101) } }, 480);
    EXPECT_EQ (inspect::voicePlayingNote (inst.synth, 101), voiceOf50);

    // Every voice is now held: the oldest one that is neither the lowest nor the highest note goes.
    const int voiceOf31 = inspect::voicePlayingNote (inst.synth, 31);
    // Notes 40 and 50 are gone, and the held notes now run from 30 to 101. Note 30 is the oldest
    // but also the lowest, so the next oldest, 31, gives way.
    inst.play ({ { 0, noteOn (102) } }, 480);
    EXPECT_EQ (inspect::voicePlayingNote (inst.synth, 102), voiceOf31);
    EXPECT_GE (inspect::voicePlayingNote (inst.synth, 30), 0) << "the lowest held note is spared";
    EXPECT_GE (inspect::voicePlayingNote (inst.synth, 101), 0);
}

TEST (BlockSplitting, EventsCloserThan32SamplesShareTheEarlierSplit)
{
    const auto play = [] (std::vector<TimedEvent> events)
    {
        Instrument inst { layer ("n", "Note On", { sine (60, 100, { { Ids::waveform, 1 } }) }) };
        return inst.play (events, 512);
    };

    const auto single = play ({ { 10, noteOn (60) } });
    EXPECT_EQ (peak (single, 0, 10), 0.0f);
    // Two neighbouring samples are added because a waveform may pass through zero on its first
    // sample.
    EXPECT_GT (std::abs (single.getSample (0, 10)) + std::abs (single.getSample (0, 11)), 0.0f) << "split at sample 10";

    // The events are 20 frames apart, less than 32, so start and release fall on the same frame
    // and nothing is heard.
    const auto close = play ({ { 10, noteOn (60) }, { 30, noteOff (60) } });
    EXPECT_EQ (peak (close, 0, 512), 0.0f) << "the note-off at 30 is handled at 10";

    // 42 - 10 is exactly 32, the smallest distance that earns a split of its own: the note sounds
    // for frames 10 to 41 and is silent from 42 on.
    const auto apart = play ({ { 10, noteOn (60) }, { 42, noteOff (60) } });
    EXPECT_GT (peak (apart, 10, 32), 0.0f);
    EXPECT_EQ (peak (apart, 42, 470), 0.0f);
}

TEST (OutputLevel, RampsOver2000SamplesAndSilencesAtMinus100)
{
    Instrument inst { layer ("n", "Note On", { sine (69, 100) }) };
    const auto before = inst.play ({ { 0, noteOn (69, 127) } }, 4800);
    const float full = peak (before, 2400, 2400);

    inst.synth.settings.settings.setProperty (Ids::outputvol, -20.0, nullptr);
    const auto ramp = inst.play ({}, 4800);
    // Half way through the ramp the gain is still well above its target of 0.1, so a jump straight
    // to -20 dB would fail here.
    EXPECT_GT (peak (ramp, 900, 200), full * 0.2f) << "still ramping";
    // -20 dB is a gain of 0.1; from frame 2100 the ramp of 2000 frames is over and the level must
    // be steady.
    EXPECT_NEAR (peak (ramp, 2100, 2700), full * 0.1f, full * 0.005f);

    inst.synth.settings.settings.setProperty (Ids::outputvol, -100.0, nullptr);
    const auto silent = inst.play ({}, 4800);
    // -100 dB would be a gain of 0.00001, but the bottom of the range counts as off, hence the
    // exact zero.
    EXPECT_EQ (peak (silent, 2000, 2800), 0.0f);
}

TEST (SampleRateChange, StopsEveryNote)
{
    Instrument inst { notes() };
    inst.play ({ { 0, noteOn (60) } }, 480);
    inst.synth.setCurrentPlaybackSampleRate (44100.0);
    // The 5 s release would keep the note alive through this short block if the change merely
    // released it.
    inst.play ({}, 960);
    EXPECT_EQ (inspect::activeNoteVoices (inst.synth), 0);
    EXPECT_DOUBLE_EQ (inst.synth.getVoice (5)->getSampleRate(), 44100.0);
}

TEST (Sostenuto, MarkedVoicesIgnoreKeyReleases)
{
    Instrument inst { notes() };
    // The sostenuto pedal, controller 66, goes down after the strike and before the key-up, as it
    // only catches keys that are already held.
    inst.play ({ { 0, noteOn (60) }, { 100, juce::MidiMessage::controllerEvent (1, 66, 127) }, { 200, noteOff (60) } },
               480);
    EXPECT_TRUE (inst.synth.getVoice (inspect::voicePlayingNote (inst.synth, 60))->isSostenutoPedalDown());
    EXPECT_EQ (inspect::soundingPlayers (inst.synth, SoundLayer::noteOn), 1);
}
} // namespace

namespace
{
/** A key struck and let go at 0.3 s with the pedal up, on a set whose dampers end where
    `highestDamperKey` says (absent: not said); its level 0.5 s later against before key-up. */
double ringAfterRelease (int key, const juce::var& highestDamperKey)
{
    Properties said;
    // A void value leaves the property out altogether, which tests the default boundary and
    // differs from setting it to some value.
    if (! highestDamperKey.isVoid())
        said.push_back ({ Ids::highestDamperKey, highestDamperKey });
    PointSynthesizer synth;
    synth.setCurrentPlaybackSampleRate (rate);
    loadInMemory (synth,
                  mapping ({ layer ("notes", "Note On", { sine (60, 100, { { Ids::release, 0.05 } }) }) }, said));
    const auto out = render (synth, { { 0, noteOn (key, 127) }, { (int) (0.3 * rate), noteOff (key) } },
                             (int) (1.0 * rate));
    const int window = (int) (0.2 * rate);
    // Compares 0.8 to 1.0 s with 0.1 to 0.3 s. The oscillator is steady, so a key that rings on
    // gives about 1, while a damped one has faded out by 0.35 s and gives exactly 0.
    return rms (out, 0, (int) (0.8 * rate), window) / rms (out, 0, (int) (0.1 * rate), window);
}

TEST (UndampedKeys, KeysAboveTheDampersRingOnAfterReleaseAndTheOneBelowStops)
{
    struct Case
    {
        const char* name;
        juce::var highestDamperKey;
        int key;
        bool ringsOn;
    };
    // The boundary key itself still has a damper, and without a setting the boundary is 88. Text
    // is read as a number and limited to 0..127: "300" becomes 127, so key 108 stops, and "-4"
    // becomes 0, so key 45 rings on.
    const Case cases[] = {
        { "a set that does not say: E6 has a damper", {}, 88, false },
        { "a set that does not say: F6 has none", {}, 89, true },
        { "a set that does not say: the top key", {}, 108, true },
        { "the set's own boundary", 70, 70, false },
        { "above the set's own boundary", 70, 71, true },
        { "a set with dampers higher up", 100, 89, false },
        { "beyond the keyboard reads as 127", "300", 108, false },
        { "below the keyboard reads as 0", "-4", 45, true },
        { "no number reads as not said", "nan", 89, true },
    };
    for (const auto& c : cases)
    {
        const auto ring = ringAfterRelease (c.key, c.highestDamperKey);
        if (c.ringsOn)
            EXPECT_NEAR (ring, 1.0, 0.05) << c.name;
        else
            EXPECT_EQ (ring, 0.0) << c.name;
    }
}

TEST (UndampedKeys, AnUndampedKeyPlaysItsReleaseSoundAsAfterThePedal)
{
    // Its damper never lands: "Note Off" plays at key-up, "Note Off (No Sustain)" not at all.
    Instrument inst { layer ("notes", "Note On", { sine (96, 100, { { Ids::release, 5.0 } }) }),
                      layer ("rel", "Note Off", { sine (96, 100, { { Ids::release, 5.0 } }) }),
                      layer ("rel ns", "Note Off (No Sustain)", { sine (96, 100, { { Ids::release, 5.0 } }) }) };
    // Key 96 lies above the default boundary of 88, so this instrument needs no property of its
    // own to leave the key undamped.
    inst.play ({ { 0, noteOn (96) }, { 2400, noteOff (96) } }, 4800);
    EXPECT_EQ (inspect::soundingPlayers (inst.synth, SoundLayer::noteOn), 1);
    EXPECT_FALSE (
        inst.synth.getPointVoice (inspect::voicePlayingNote (inst.synth, 96))->getPlayers()[0]->releaseFadeStarted);
    EXPECT_EQ (inspect::soundingPlayers (inst.synth, SoundLayer::noteOff), 1);
    EXPECT_EQ (inspect::soundingPlayers (inst.synth, SoundLayer::noteOffNoSustain), 0);
    EXPECT_EQ (inspect::pendingPlayers (inst.synth, SoundLayer::noteOffNoSustain), 0);

    // Neither the pedal nor half pedalling damps it.
    inst.setting (Ids::pedalmode, 2);
    // The controller rises to 60, short of its full 127, and returns to 0; for a damped key that
    // has been let go this would begin the fade.
    inst.play ({ { 0, controllerChange (64, 60) }, { 2400, controllerChange (64, 0) } }, 4800);
    EXPECT_FALSE (
        inst.synth.getPointVoice (inspect::voicePlayingNote (inst.synth, 96))->getPlayers()[0]->releaseFadeStarted);
}

TEST (UndampedKeys, TheirStringsRingInSympathy)
{
    // C4 with its fourth partial at C6 (84), struck and released; C6's string rings on only when
    // C6 has no damper.
    constexpr double c4 = 261.6256;
    auto tone = fixtures::sineWave (c4, 2.0, rate, 0.4f);
    // Mixes in 1046.5 Hz, four times C4, at half the strength of the fundamental; this is the
    // pitch of C6 and so the part its string can pick up.
    tone.addFrom (0, 0, fixtures::sineWave (4 * c4, 2.0, rate, 0.2f), 0, 0, tone.getNumSamples());
    const auto ringing = [&tone] (int highestDamperKey)
    {
        SamplerRig rig (tone, rate, rate, 60, { { Ids::release, 0.05 } });
        // The boundary belongs to the mapping, so it is written into a copy of the loaded tree,
        // and that copy is loaded again with the same sample data.
        auto said = rig.synth.mappingTree.createCopy();
        said.setProperty (Ids::highestDamperKey, highestDamperKey, nullptr);
        fixtures::loadAndWait (rig.synth, { said, rig.synth.getMonolithPath() });
        rig.setting (Ids::notesearchmode, (int) NoteSearchMode::preferBelow); // C6 itself plays nothing
        rig.setting (Ids::resonance, 1.0f);
        const auto out = rig.play ({ { 0, noteOn (60, 110) }, { (int) (0.5 * rate), noteOff (60) } },
                                   (int) (1.5 * rate));
        // After C4's release, against that partial while C4 sounds.
        return toneAmplitude (out, 0, (int) (0.8 * rate), (int) (0.5 * rate), 4 * c4, rate)
               / toneAmplitude (out, 0, (int) (0.1 * rate), (int) (0.3 * rate), 4 * c4, rate);
    };
    EXPECT_EQ (ringing (127), 0.0) << "every damper down";
    // With the boundary at 83, key 84 is the first without a damper. -60 dB is an amplitude ratio
    // of 0.001, enough to tell ringing from the exact zero above.
    EXPECT_GT (decibels (ringing (83)), -60.0);
}
} // namespace
