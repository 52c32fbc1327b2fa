#include "support/SamplerRig.h"
#include "support/SynthInspection.h"

#include <gtest/gtest.h>

namespace
{
using namespace fixtures;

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

} // namespace
