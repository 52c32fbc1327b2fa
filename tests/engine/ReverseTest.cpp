/*
 * Plays single notes with the reversesamplers setting and checks the output: where the sound ends,
 * that loops and release sounds take no part, and which compression amount applies. The settings
 * are made before the note starts, as the tests judge the player that the note starts with. Where
 * type 0 appears it is forward playback and serves as the control.
 */
#include "support/SamplerRig.h"
#include "support/SynthInspection.h"

#include <gtest/gtest.h>

namespace
{
using namespace fixtures;

// Scans channel 0 from its end. An empty or silent buffer gives -1, which turns into a time just
// below zero and so fails the length check.
int lastSounding (const juce::AudioBuffer<float>& b)
{
    for (int i = b.getNumSamples(); --i >= 0;)
        if (b.getSample (0, i) != 0.0f)
            return i;
    return -1;
}

TEST (Reverse, PlaysFromItsLeadBackToItsStartOnceWhateverTheLoopSetting)
{
    const auto playWithLoop = [] (int loopMode)
    {
        SamplerRig rig (sineWave (220, 2.0, 44100), 44100, 44100, 60,
                        { { Ids::loopStart, 0.3 }, { Ids::loopEnd, 0.6 }, { Ids::loopCrossfadeSeconds, 0.02 }, { Ids::loopMode, loopMode } });
        rig.setting (Ids::reversesamplers, 1);
        rig.setting (Ids::reversesamplelength, 1.0);
        const auto out = rig.play ({ { 0, noteOn (60) } }, (int) (1.5 * 44100));
        EXPECT_EQ (inspect::activeNoteVoices (rig.synth), 0) << "loop mode " << loopMode;
        return out;
    };

    const auto unlooped = playWithLoop (0);
    // The lead is 1.0 s, so the sample's start is due at output sample 44100. This window ends
    // about 1000 samples before that, and the next one begins 10 samples after it.
    EXPECT_GT (peak (unlooped, 44100 - 2000, 1000), 0.0f) << "reaches the attack";
    EXPECT_EQ (peak (unlooped, 44100 + 10, 4410), 0.0f) << "and ends there";

    for (const int mode : { 1, 2 })
    {
        const auto looped = playWithLoop (mode);
        EXPECT_LT (maxDifference (looped, unlooped), 1e-6f) << "loop mode " << mode;
    }
}

TEST (Reverse, LeadLastsTheSameTimeAtEveryOutputRateAndPitch)
{
    struct Case
    {
        double outputRate;
        int type; // 1 "time" (1.0 s), 2 "note" (one beat at 120 bpm)
        int note;
        double seconds;
    };
    // Time is counted in output, not in source frames: an octave up, one second of lead uses two
    // seconds of recording, which is why the recording lasts 2.5 s.
    const Case cases[] = { { 44100, 1, 60, 1.0 }, { 48000, 1, 60, 1.0 }, { 96000, 1, 60, 1.0 }, { 44100, 2, 60, 0.5 },
                           { 48000, 2, 60, 0.5 }, { 96000, 2, 60, 0.5 }, { 48000, 1, 72, 1.0 }, { 96000, 2, 53, 0.5 } };

    for (const auto& c : cases)
    {
        // Declared before the rig, which takes its address, so that it outlives the rig.
        FixedTempo tempo (120.0);
        SamplerRig rig (sineWave (220, 2.5, 44100), 44100, c.outputRate, 60, {}, &tempo);
        rig.setting (Ids::reversesamplers, c.type);
        rig.setting (Ids::reversesamplelength, 1.0);
        rig.setting (Ids::reversesamplelengthbpm, 1.0);

        const auto out = rig.play ({ { 0, noteOn (c.note) } }, (int) (1.5 * c.outputRate));
        EXPECT_NEAR (lastSounding (out) / c.outputRate, c.seconds, 0.006)
            << "type " << c.type << ", note " << c.note << " at " << c.outputRate << " Hz";
    }
}
TEST (Reverse, HasNoReleaseSounds)
{
    // A silent note with both kinds of release sound: only forward playback lets them sound.
    for (const int type : { 0, 1 })
    {
        TempFolder dir;
        kit::MonolithBuilder monolith (1, 44100);
        const auto sampler = [&] (double hz, kit::Properties props)
        { return kit::monolithSampler (monolith.append (sineWave (hz, 1.0, 44100)), 44100, 60, 100, props); };
        // The note layer has gain 0, so whatever is heard comes from a release layer. Building the
        // nodes also appends the audio to the monolith, so this must come before writeSet.
        const auto set = kit::mappingNode ({ kit::layerNode ("notes", "Note On", { sampler (220, { { Ids::gain, 0.0 } }) }),
                                             kit::layerNode ("rel", "Note Off", { sampler (330, { { Ids::release, 0.5 } }) }),
                                             kit::layerNode ("rel ns", "Note Off (No Sustain)", { sampler (440, { { Ids::release, 0.5 } }) }) });
        PointSynthesizer synth;
        synth.setCurrentPlaybackSampleRate (44100);
        loadAndWait (synth, writeSet (dir.get(), "rev", set, monolith));
        synth.settings.settings.setProperty (Ids::reversesamplers, type, nullptr);
        synth.settings.settings.setProperty (Ids::reversesamplelength, 0.5, nullptr);

        const auto out = render (synth, { { 0, noteOn (60) }, { 4410, noteOff (60) } }, 22050);
        EXPECT_EQ (peak (out, 4410, 17640) > 0.0f, type == 0) << "reverse type " << type;
        // The count is taken 0.4 s after the note-off, within both the 0.5 s release and the
        // one-second recordings, so both release players still sound in forward playback.
        EXPECT_EQ (inspect::soundingPlayers (synth, SoundLayer::noteOff) + inspect::soundingPlayers (synth, SoundLayer::noteOffNoSustain),
                   type == 0 ? 2 : 0);
    }
}

TEST (Reverse, UsesItsOwnCompressionAmount)
{
    for (const int type : { 0, 1, 2 })
    {
        SamplerRig rig (sineWave (220, 2.0, 44100), 44100, 44100, 60);
        rig.setting (Ids::forwardcompressvoices, 0.2);
        rig.setting (Ids::reversecompressvoices, 0.9);
        rig.setting (Ids::reversesamplers, type);
        auto* player = rig.start (60);
        ASSERT_NE (player, nullptr);
        // The target value is read because it is set at the start of the note, without any
        // rendering.
        EXPECT_FLOAT_EQ (player->compressAmount.getTargetValue(), type == 0 ? 0.2f : 0.9f) << "reverse type " << type;
    }
}
} // namespace
