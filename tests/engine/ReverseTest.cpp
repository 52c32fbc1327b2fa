#include "support/SamplerRig.h"
#include "support/SynthInspection.h"

#include <gtest/gtest.h>

namespace
{
using namespace fixtures;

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
    const Case cases[] = { { 44100, 1, 60, 1.0 }, { 48000, 1, 60, 1.0 }, { 96000, 1, 60, 1.0 }, { 44100, 2, 60, 0.5 },
                           { 48000, 2, 60, 0.5 }, { 96000, 2, 60, 0.5 }, { 48000, 1, 72, 1.0 }, { 96000, 2, 53, 0.5 } };

    for (const auto& c : cases)
    {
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
} // namespace
