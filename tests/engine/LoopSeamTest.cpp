#include "support/SamplerRig.h"
#include "support/SynthInspection.h"

#include <gtest/gtest.h>

namespace
{
using namespace fixtures;

juce::AudioBuffer<float> ramp (int frames)
{
    juce::AudioBuffer<float> out (1, frames);
    for (int i = 0; i < frames; ++i)
        out.setSample (0, i, -0.5f + (float) i / (float) frames);
    return out;
}

TEST (LoopSeam, CrossfadeIsMeasuredInSourceFramesAtEveryPitch)
{
    // On a ramp every unfaded seam is a jump of the loop's rise; a crossfade of 1/6 of the loop
    // only steepens the slope inside it (five times the plain slope at most).
    for (const int note : { 60, 72, 84, 96 })
    {
        SamplerRig rig (ramp (96000), 48000, 48000, 60,
                        { { Ids::loopStart, 0.5 }, { Ids::loopEnd, 0.8 }, { Ids::loopCrossfadeSeconds, 0.05 }, { Ids::loopMode, 1 } });
        auto* player = rig.start (note);
        ASSERT_NE (player, nullptr);
        const int plainEnd = (int) (0.7 * 48000 / player->pitchRatio);

        const auto out = rig.play ({}, 48000);
        const float plainStep = largestStep (out, 0, 1000, plainEnd);
        EXPECT_LE (largestStep (out, 0, plainEnd, 48000), plainStep * 6.0f) << "note " << note;
    }
}

TEST (LoopSeam, APointWithoutAUsableLoopPlaysAsWithLoopsOff)
{
    // A crossfade but no loop points: the loop would collapse onto the first frames.
    juce::AudioBuffer<float> decaying (1, 48000);
    for (int i = 0; i < decaying.getNumSamples(); ++i)
        decaying.setSample (0, i, 0.5f * std::exp (-3.0f * (float) i / 48000.0f)
                                      * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / 48000.0));

    const auto play = [&] (int loopMode)
    {
        SamplerRig rig (decaying, 48000, 48000, 60, { { Ids::loopCrossfadeSeconds, 0.01 }, { Ids::loopMode, loopMode } });
        const auto out = rig.play ({ { 0, noteOn (60) } }, 72000);
        EXPECT_EQ (inspect::activeNoteVoices (rig.synth), 0) << "loop mode " << loopMode;
        return out;
    };

    const auto unlooped = play (0);
    for (const int mode : { 1, 2 })
    {
        const auto looped = play (mode);
        EXPECT_LT (maxDifference (looped, unlooped), 1e-6f) << "loop mode " << mode;
    }
}
TEST (LoopSeam, CompressionLooksAheadThroughTheSeam)
{
    // A steady sine looped on a seam that is not a whole number of periods: the compression's
    // look-ahead reads past the loop end, where the crossfade weight must stay within 0..1.
    const auto play = [] (float amount)
    {
        SamplerRig rig (sineWave (220, 1.0, 48000), 48000, 48000, 60,
                        { { Ids::loopStart, 0.3 }, { Ids::loopEnd, 0.6123 }, { Ids::loopCrossfadeSeconds, 0.05 }, { Ids::loopMode, 1 } });
        rig.setting (Ids::forwardcompressvoices, amount);
        rig.start (60);
        return rig.play ({}, 48000 * 3);
    };

    const auto plain = play (0.0f), compressed = play (1.0f);
    float lowest = 100.0f, highest = 0.0f;
    for (int start = 4800; start < 48000 * 3; start += 960)
    {
        const auto ratio = rms (compressed, 0, start, 960) / rms (plain, 0, start, 960);
        lowest = juce::jmin (lowest, ratio);
        highest = juce::jmax (highest, ratio);
    }
    // A steady sine's mean magnitude lies below its RMS, so full compression only ever raises it
    // (by about 11 %, more where a crossfade of unmatched phases dips); an extrapolated look-ahead
    // would see overshoot past the seam and pull it down.
    EXPECT_GT (lowest, 1.05f);
    EXPECT_LT (highest, 1.4f);
}

} // namespace
