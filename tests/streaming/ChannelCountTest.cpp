// A recording of any channel count up to eight reaches the players whole, decoded into memory or
// streamed, every channel bit for bit as recorded; a monolith claiming more is refused by name.
#include "loading/DecodedMonolith.h"
#include "loading/MonolithHeader.h"
#include "streaming/SampleStorage.h"
#include "streaming/StreamedMonolith.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;

/** Noise of 16-bit values, different in every channel and recording; within half of full scale,
    which the writer's float conversion keeps exactly. */
juce::AudioBuffer<float> recording (int seed, int channels, int frames)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> audio (channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            audio.setSample (ch, i, (float) (random.nextInt (32767) - 16383) / 32768.0f);
    return audio;
}

/** Whether every channel of the view holds the recording's values exactly. */
testing::AssertionResult holds (const SampleFrames& frames, const juce::AudioBuffer<float>& audio)
{
    if (frames.getNumChannels() != audio.getNumChannels() || frames.getNumSamples() != audio.getNumSamples())
        return testing::AssertionFailure()
               << frames.getNumChannels() << " channels of " << frames.getNumSamples() << " frames";
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (frames.getSample (ch, i) != audio.getSample (ch, i))
                return testing::AssertionFailure() << "channel " << ch << " differs at frame " << i;
    return testing::AssertionSuccess();
}

TEST (ChannelCounts, EveryChannelOfARecordingIsHeldInMemoryAndStreamed)
{
    for (const int channels : { 1, 2, 3, 4, 8 })
    {
        SCOPED_TRACE (testing::Message() << channels << " channels");
        TempFolder dir;
        const std::vector<juce::AudioBuffer<float>> recordings { recording (channels, channels, 30000),
                                                                 recording (channels + 10, channels, 20000) };
        fixtures::writeSingleLayerSet (dir.get(), "set", recordings, { 48, 60 }, rate, {}, channels, 16);
        const auto monolith = dir / "set.flac";
        const std::vector<juce::Range<int>> ranges { { 0, 30000 }, { 30000, 50000 } };

        const auto decoded = decodeMonolith (monolith, {});
        ASSERT_NE (decoded, nullptr);
        for (size_t r = 0; r < ranges.size(); ++r)
            EXPECT_TRUE (holds (decoded->frames.slice (ranges[r].getStart(), ranges[r].getLength()), recordings[r]));

        // Heads as long as the recordings: opening reads every frame, through the range decoder.
        StreamedMonolith::Options options;
        options.headFrames = 30000;
        juce::String problem;
        const auto streamed = StreamedMonolith::open (monolith, ranges, options, {}, problem);
        ASSERT_NE (streamed, nullptr) << problem;
        for (size_t r = 0; r < ranges.size(); ++r)
            EXPECT_TRUE (
                holds (streamed->getFrames().slice (ranges[r].getStart(), ranges[r].getLength()), recordings[r]));
    }
}

TEST (ChannelCounts, AMonolithOfMoreThanEightChannelsIsRefusedWithItsReason)
{
    TempFolder dir;
    const auto file = dir / "wide.wav";
    juce::String error;
    ASSERT_TRUE (kit::writeAudioFile (file, recording (1, 10, 1000), rate, 16, error)) << error;

    juce::String why;
    EXPECT_EQ (decodeMonolith (file, {}, &why), nullptr);
    EXPECT_EQ (why, "\"wide.wav\" has 10 channels; a sample set may have at most 8");
    juce::String streamed;
    EXPECT_EQ (StreamedMonolith::open (file, { { 0, 1000 } }, {}, {}, streamed), nullptr);
    EXPECT_EQ (streamed, why);

    // A set whose monolith it is fails to load, saying so, whichever storage it asks for.
    const auto entry = fixtures::writeSingleLayerSet (dir.get(), "set", { recording (2, 1, 1000) }, { 60 }, rate);
    ASSERT_TRUE (file.copyFileTo (juce::File (entry.monolithPath)));
    for (const auto storage : { SampleStorage::memory, SampleStorage::disk })
    {
        PointSynthesizer synth;
        StreamingOptions options;
        options.storage = storage;
        synth.setStreaming (options);
        fixtures::loadAndWait (synth, entry);
        EXPECT_EQ (synth.getLoadProblem(), "\"set.flac\" has 10 channels; a sample set may have at most 8");
    }
}
} // namespace
