// A recording of several microphone pairs plays every channel: each pair to left and right, a
// lone last channel to both sides as a mono recording does, each pair at its own level.
#include "support/SamplerRig.h"

#include <gtest/gtest.h>

namespace
{
using namespace fixtures;

constexpr int length = 44100;

/** Eight channels, each a sine of its own pitch and level, so every channel is heard apart. */
juce::AudioBuffer<float> eightChannels()
{
    juce::AudioBuffer<float> bank (8, length);
    for (int ch = 0; ch < 8; ++ch)
        bank.copyFrom (ch, 0, sineWave (110.0 * (ch + 2), 1.0, 44100, 0.05f + 0.01f * (float) ch), 0, 0, length);
    return bank;
}

/** The note played with the point's frames replaced by channels [first, first + count) of the bank. */
juce::AudioBuffer<float> play (int first, int count, const std::array<float, 4>& pairGains = { 1, 1, 1, 1 })
{
    const auto bank = eightChannels();
    juce::AudioBuffer<float> stereo (2, length);
    stereo.copyFrom (0, 0, bank, 0, 0, length);
    stereo.copyFrom (1, 0, bank, 1, 0, length);
    SamplerRig rig (stereo, 44100, 48000, 60, { { Ids::gain, 40.0 }, { Ids::release, 0.2 } });

    auto* point = dynamic_cast<SamplerSoundPoint*> (rig.synth.layers[0]->points[0].get());
    SampleData::Ptr frames = new SampleData (count, length);
    for (int ch = 0; ch < count; ++ch)
        frames->owned.copyFrom (ch, 0, bank, first + ch, 0, length);
    point->sample = frames;

    for (int pair = 0; pair < 4; ++pair)
        rig.synth.getChannelPairGains().gain[(size_t) pair] = pairGains[(size_t) pair];
    return render (rig.synth, { { 0, noteOn (64, 100) }, { 20000, noteOff (64) } }, 30000, 512, 2);
}

/** The renders added, each scaled. */
juce::AudioBuffer<float> mixOf (const std::vector<std::pair<juce::AudioBuffer<float>, float>>& parts)
{
    juce::AudioBuffer<float> sum (2, 30000);
    sum.clear();
    for (const auto& [part, gain] : parts)
        for (int ch = 0; ch < 2; ++ch)
            sum.addFrom (ch, 0, part, ch, 0, 30000, gain);
    return sum;
}

TEST (RecordingChannels, EveryPairSoundsAsItWouldAlone)
{
    const std::array<float, 4> unity { 1, 1, 1, 1 };
    struct Case
    {
        int channels;
        std::array<float, 4> gains;
    };
    const Case cases[] = { { 3, unity },
                           { 4, unity },
                           { 5, unity },
                           { 6, unity },
                           { 7, unity },
                           { 8, unity },
                           { 8, { 1.0f, 0.5f, 0.0f, 2.0f } },
                           { 5, { 0.25f, 1.0f, 0.5f, 1.0f } } };

    for (const auto& c : cases)
    {
        // Each pair alone as a stereo recording, a lone last channel as a mono one.
        std::vector<std::pair<juce::AudioBuffer<float>, float>> parts;
        for (int first = 0; first < c.channels; first += 2)
            parts.emplace_back (play (first, juce::jmin (2, c.channels - first)), c.gains[(size_t) first / 2]);

        const auto all = play (0, c.channels, c.gains);
        const auto expected = mixOf (parts);
        const auto what = std::to_string (c.channels) + " channels, pair gains " + std::to_string (c.gains[0]) + " "
                          + std::to_string (c.gains[1]) + " " + std::to_string (c.gains[2]) + " "
                          + std::to_string (c.gains[3]);
        EXPECT_GT (peak (all, 0, 30000), 0.05f) << what;
        EXPECT_LT (maxDifference (all, expected), 1e-5f * peak (expected, 0, 30000)) << what;
    }
}

} // namespace
