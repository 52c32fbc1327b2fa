/*
 * Writes the same random audio twice, once piece by piece through MonolithWriter and once as a
 * single file, then reads both back in stretches and compares them with a full decode of the
 * single file. A second test covers the reads that must return false: a callback that stops, and a
 * file that does not exist.
 */
#include "loading/DecodedMonolith.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>

/** A monolith written recording by recording and read stretch by stretch holds and gives exactly
    what one written whole and decoded whole does: imports and their check rely on it to hold no
    more than a recording, or a stretch, at a time. */
namespace
{
constexpr double rate = 44100.0;

TEST (MonolithStretches, WrittenPieceByPieceAndReadInStretchesAsWhole)
{
    TempFolder dir;
    // The fixed seed repeats the same samples on each run, so a failure can be reproduced.
    juce::Random random (17);
    std::vector<juce::AudioBuffer<float>> pieces;
    juce::AudioBuffer<float> whole (2, 0);
    // Uneven lengths put the joins at 1, 4096, 24096, 24103 and 89639. Odd lengths become mono
    // pieces, even ones stereo.
    for (const int frames : { 1, 4095, 20000, 7, 65536, 33333 })
    {
        // Mono pieces feed both channels, as the monolith holds them.
        juce::AudioBuffer<float> piece (frames % 2 == 0 ? 2 : 1, frames);
        for (int ch = 0; ch < piece.getNumChannels(); ++ch)
            for (int i = 0; i < frames; ++i)
                piece.setSample (ch, i, random.nextFloat() * 1.6f - 0.8f);
        const int at = whole.getNumSamples();
        // The last argument keeps the existing content while the buffer grows; without it the
        // pieces copied so far would be lost.
        whole.setSize (2, at + frames, true);
        for (int ch = 0; ch < 2; ++ch)
            whole.copyFrom (ch, at, piece, juce::jmin (ch, piece.getNumChannels() - 1), 0, frames);
        pieces.push_back (std::move (piece));
    }

    juce::String error;
    kit::MonolithWriter writer (2, rate);
    ASSERT_TRUE (writer.open (dir / "pieces.flac", 24, error)) << error;
    int expectedStart = 0;
    for (const auto& piece : pieces)
    {
        // Ranges follow on without gaps: the first piece gives 0 to 1, the second 1 to 4096, the
        // third 4096 to 24096.
        const auto range = writer.append (piece);
        EXPECT_EQ (range, juce::Range<int> (expectedStart, expectedStart + piece.getNumSamples()));
        expectedStart = range.getEnd();
    }
    ASSERT_TRUE (writer.finish (error)) << error;
    ASSERT_TRUE (kit::writeAudioFile (dir / "whole.flac", whole, rate, 24, error)) << error;

    const auto decoded = decodeMonolith (dir / "whole.flac", {});
    ASSERT_NE (decoded, nullptr);
    for (const auto* name : { "pieces.flac", "whole.flac" })
    {
        int position = 0, frames = 0, stretches = 0;
        bool same = true;
        // The length check comes first so that std::equal cannot run past the decoded frames. Once
        // same is false it stays false, yet the callback goes on returning true, so position still
        // counts the whole file.
        const auto stretch = [&] (const float* const* channels, int numChannels, int numFrames)
        {
            same = same && numChannels == 2 && position + numFrames <= decoded->frames.getNumSamples();
            for (int ch = 0; ch < numChannels && same; ++ch)
                same = std::equal (channels[ch], channels[ch] + numFrames,
                                   decoded->frames.getFloatChannel (ch) + position);
            position += numFrames;
            ++stretches;
            return true;
        };
        ASSERT_TRUE (readMonolithInStretches (dir / name, stretch, frames, {})) << name;
        EXPECT_TRUE (same) << name;
        EXPECT_EQ (frames, whole.getNumSamples()) << name;
        EXPECT_EQ (position, frames) << name;
        // More than one call shows that the file did not arrive as a single block.
        EXPECT_GT (stretches, 1) << name;
    }
}

TEST (MonolithStretches, StoppingEndsTheRead)
{
    TempFolder dir;
    juce::String error;
    ASSERT_TRUE (kit::writeAudioFile (dir / "m.flac", fixtures::sineWave (441.0, 1.0, rate), rate, 16, error)) << error;
    int frames = 0, calls = 0;
    // The first call returns true and the second false, so a count of exactly 2 shows that no
    // stretch follows the refusal.
    EXPECT_FALSE (readMonolithInStretches (dir / "m.flac", [&] (const float* const*, int, int) { return ++calls < 2; },
                                           frames, {}));
    EXPECT_EQ (calls, 2);
    EXPECT_FALSE (readMonolithInStretches (dir / "missing.flac", [] (const float* const*, int, int) { return true; },
                                           frames, {}));
}
} // namespace
