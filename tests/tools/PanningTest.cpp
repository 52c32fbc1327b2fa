// A source's pan and width place every microphone pair of a recording alike.
#include "kit/import/Panning.h"

#include <gtest/gtest.h>

namespace
{
/** Channel c holds c + 1 at even frames and -(c + 1) at odd ones: its mid and side tell apart. */
juce::AudioBuffer<float> channelsNumbered (int channels)
{
    juce::AudioBuffer<float> audio (channels, 4);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < 4; ++i)
            audio.setSample (ch, i, (float) (ch + 1) * (i % 2 == 0 ? 1.0f : -1.0f));
    return audio;
}

struct Case
{
    const char* what;
    int channels;
    double pan, width;
    std::vector<float> firstFrame; // each channel's value at frame 0 after placing
    bool exact;
};

const Case cases[] = {
    { "four channels hard right", 4, 1.0, 1.0, { 0.0f, 2.0f, 0.0f, 4.0f }, true },
    { "four channels hard left", 4, -1.0, 1.0, { 1.0f, 0.0f, 3.0f, 0.0f }, true },
    { "three channels hard right: the third of its own", 3, 1.0, 1.0, { 0.0f, 2.0f, 3.0f }, true },
    { "four channels made mono", 4, 0.0, 0.0, { 1.5f, 1.5f, 3.5f, 3.5f }, false },
    { "four channels swapped", 4, 0.0, -1.0, { 2.0f, 1.0f, 4.0f, 3.0f }, false },
    { "four channels as recorded", 4, 0.0, 1.0, { 1.0f, 2.0f, 3.0f, 4.0f }, true },
};

TEST (Panning, EveryPairOfARecordingIsPlacedAlike)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto placement = kit::import::placed (channelsNumbered (c.channels), c.pan, c.width);
        ASSERT_EQ (placement.audio.getNumChannels(), c.channels);
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_FLOAT_EQ (placement.audio.getSample (ch, 0), c.firstFrame[(size_t) ch]) << "channel " << ch;
        EXPECT_EQ (placement.exact, c.exact);
    }
}
} // namespace
