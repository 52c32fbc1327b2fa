/*
 * Decodes damaged or dishonest FLAC files and checks that the result has the frames the file can
 * really supply, or none where the claim is beyond what a set may hold. One stereo sine is written
 * once; each case then changes the claimed length, may cut the bytes, and goes through
 * decodeMonolith. Where frames come back, they are also compared with the source audio.
 */
#include "loading/DecodedMonolith.h"
#include "support/HostileInput.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 44100.0;

struct Header
{
    const char* what;
    // 64 bits wide because the largest claim, 3000000000, is past the 2147483647 an int can hold.
    juce::uint64 claimedFrames;
    size_t keptBytes;   // 0: the whole file
    int expectedFrames; // -1: some, fewer than written
};

TEST (MonolithHeader, ALyingHeaderEndsWithTheFramesThatExist)
{
    TempFolder dir;
    constexpr int frames = 20000;
    const auto audio = fixtures::sineWave (441.0, frames / rate, rate, 0.5f, 2);
    juce::String error;
    const auto source = dir / "source.flac";
    ASSERT_TRUE (kit::writeAudioFile (source, audio, rate, 16, error)) << error;
    juce::MemoryBlock original;
    ASSERT_TRUE (source.loadFileAsData (original));

    const Header headers[] = {
        { "honest", frames, 0, frames },
        { "claims 57 M frames", 57000000, 0, frames },
        { "claims more frames than a set may hold", 3000000000ull, 0, 0 },
        { "claims 100 M frames, cut to 266 bytes", 100000000, 266, -1 },
        { "claims fewer frames", 1000, 0, frames },
        { "claims no length", 0, 0, frames },
        { "honest, cut in half", frames, original.getSize() / 2, -1 },
    };

    for (const auto& h : headers)
    {
        // A copy per case: the claim and the cut both change the bytes in place.
        auto bytes = original;
        ASSERT_TRUE (hostile::claimFlacLength (bytes, h.claimedFrames));
        if (h.keptBytes > 0)
            bytes.setSize (h.keptBytes);
        const auto file = dir / "monolith.flac";
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        // Nothing decoding at all gives no monolith: zero frames.
        const auto monolith = decodeMonolith (file, {});
        const SampleFrames none;
        const auto& decoded = monolith != nullptr ? monolith->frames : none;

        if (h.expectedFrames >= 0)
            EXPECT_EQ (decoded.getNumSamples(), h.expectedFrames) << h.what;
        else
            EXPECT_LT (decoded.getNumSamples(), frames) << h.what;

        if (decoded.getNumSamples() > 0)
        {
            EXPECT_EQ (decoded.getNumChannels(), 2) << h.what;
            // Steps of 97 compare 207 of 20000 frames, the last being 19982. The tolerance equals
            // two steps of 16-bit audio, 2 / 32768.
            for (int i = 0; i < decoded.getNumSamples(); i += 97)
                ASSERT_NEAR (decoded.getSample (1, i), audio.getSample (1, i), 1.0f / 16384.0f)
                    << h.what << " frame " << i;
        }
    }
}
} // namespace
