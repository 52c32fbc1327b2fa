/*
 * Checks that a recording's level is the RMS of its louder channel, and that a level gathered
 * while blocks stream past equals, bit for bit, the one read from the finished buffer. Four
 * recordings are first measured alone, then laid end to end in one buffer with their frame ranges
 * noted. That joined buffer feeds both ways of measuring.
 */
#include "model/RmsAccumulator.h"
#include "model/SampleFrames.h"

#include <gtest/gtest.h>

namespace
{
juce::AudioBuffer<float> twoChannels (float left, float right, int frames)
{
    juce::AudioBuffer<float> audio (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        // A sine at 0.5 over 1000 frames has an RMS near 0.354, so the 0.3 threshold below passes
        // for one loud channel. Averaging in a silent side would give about 0.177 and fail.
        const auto s = (float) std::sin (0.05 * i);
        audio.setSample (0, i, left * s);
        audio.setSample (1, i, right * s);
    }
    return audio;
}

TEST (LevelRule, ARecordingsLevelIsItsLoudestChannelsWhicheverSideThatIs)
{
    // Hard left, hard right, louder on the right, mono in both.
    const std::pair<float, float> sides[] = { { 0.5f, 0.0f }, { 0.0f, 0.5f }, { 0.2f, 0.5f }, { 0.5f, 0.5f } };
    juce::AudioBuffer<float> all (2, 0);
    std::vector<juce::Range<juce::int64>> ranges;
    for (const auto& [left, right] : sides)
    {
        const auto audio = twoChannels (left, right, 1000);
        const auto start = all.getNumSamples();
        all.setSize (2, start + 1000, true);
        for (int ch = 0; ch < 2; ++ch)
            all.copyFrom (ch, start, audio, ch, 0, 1000);
        ranges.emplace_back (start, start + 1000);

        const SampleFrames frames (audio);
        EXPECT_EQ (frames.getLevel (0, 1000),
                   juce::jmax (frames.getRMSLevel (0, 0, 1000), frames.getRMSLevel (1, 0, 1000)));
        EXPECT_GT (frames.getLevel (0, 1000), 0.3f) << "no channel's silence makes the level zero";
    }

    // The level measured in passing, in stretches, is the loader's to the bit.
    RangeLevels passing (ranges);
    // 333 does not divide 1000, so stretches straddle recordings: the one from 999 holds the last
    // frame of recording 0 and 332 frames of recording 1.
    for (int from = 0; from < all.getNumSamples(); from += 333)
    {
        const int n = juce::jmin (333, all.getNumSamples() - from);
        const float* channels[] = { all.getReadPointer (0, from), all.getReadPointer (1, from) };
        passing.add (channels, 2, n);
    }
    const auto levels = passing.getLevels();
    const SampleFrames whole (all);
    for (size_t i = 0; i < ranges.size(); ++i)
        EXPECT_EQ (levels[i], whole.getLevel ((int) ranges[i].getStart(), 1000)) << "recording " << i;
}
} // namespace
