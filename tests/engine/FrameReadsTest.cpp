// Every set of read steps (AVX2 where the processor has it, the build's own SSE2, NEON or scalar
// steps otherwise) reads the same floats as one plain interpolation per position.
#include "engine/FrameReads.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>
#include <vector>

namespace
{
// The cast truncates, which is the lower neighbour only for x of 0 or more, and data[i + 1] must
// exist. For 1640.3 it mixes frames 1640 and 1641 with f = 0.3. The results are compared exactly,
// so the form a + f * (b - a) in float matters: an equal formula could round differently.
template <typename Sample>
float plainRead (const Sample* data, double x)
{
    const auto i = (std::int64_t) x;
    const auto f = (float) (x - (double) i);
    const auto a = (float) data[i];
    return a + f * ((float) data[i + 1] - a);
}

// Sample and width have to name the same format, since the reader is chosen by width alone.
template <typename Sample>
void expectPlainReads (SampleWidth width, const char* what)
{
    // A fixed seed gives the same data in each run, so a failure can be repeated.
    juce::Random random (7);
    std::vector<Sample> left (3000), right (3000);
    for (size_t i = 0; i < left.size(); ++i)
    {
        // The upper end is excluded. Integers keep the full 16-bit range, floats are scaled to -1
        // up to just below 1.
        left[i] = (Sample) (random.nextInt ({ -32768, 32768 }) / (std::is_integral_v<Sample> ? 1.0f : 32768.0f));
        right[i] = (Sample) (random.nextInt ({ -32768, 32768 }) / (std::is_integral_v<Sample> ? 1.0f : 32768.0f));
    }

    // 103 reads (not a multiple of four) moving by an uneven ratio through a seam's blend, far
    // enough inside the data that every partner read the reference makes is inside it too.
    std::vector<double> positions;
    // The last read is at 1640.3 + 102 * 1.37 = 1780.04, still below the edge at 1800. Steps of
    // eight would leave seven reads over.
    for (double p = 1640.3; positions.size() < 103; p += 1.37)
        positions.push_back (p);

    for (const auto seam : { SeamBlend::none, SeamBlend::ahead, SeamBlend::behind })
        for (const bool pair : { false, true })
            for (const bool allowAvx2 : { true, false })
            {
                FrameSource source;
                source.left = left.data();
                // The null right channel has to agree with the pair flag given to frameReader
                // below.
                source.right = pair ? right.data() : nullptr;
                source.seamPartner = SeamPartner::of (seam, 1200.0, 1800.0, false);
                source.blendFrames = 180.0;
                source.blendSpan = 180.0;

                std::vector<float> outLeft (positions.size()), outRight (positions.size());
                frameReader (width, pair, seam, allowAvx2) (source, positions.data(), (int) positions.size(),
                                                            outLeft.data(), outRight.data());

                for (size_t i = 0; i < positions.size(); ++i)
                {
                    const double p = positions[i];
                    float l = plainRead (left.data(), p), r = plainRead (right.data(), p);
                    if (seam != SeamBlend::none)
                    {
                        const auto& partner = source.seamPartner;
                        const double d = partner.distance (seam, p);
                        // Both 180.0 arguments repeat the source's blendFrames and blendSpan and
                        // must change with them.
                        const auto w = SeamPartner::weight (seam, p, d, partner.edge, 180.0, 180.0);
                        l = plainRead (left.data(), partner.partner (d)) * w + l * (1.0f - w);
                        r = plainRead (right.data(), partner.partner (d)) * w + r * (1.0f - w);
                    }
                    // Exact equality, not a tolerance. A failure leaves this function at once, but
                    // the other sample format is still tested.
                    ASSERT_EQ (outLeft[i], l) << what << ", seam " << (int) seam << ", pair " << pair << ", read " << i
                                              << ", AVX2 allowed " << allowAvx2;
                    if (pair)
                    {
                        ASSERT_EQ (outRight[i], r) << what << ", seam " << (int) seam << ", read " << i;
                    }
                }
            }
}

TEST (FrameReads, EveryStepSetReadsAsPlainInterpolation)
{
    // The steps chosen depend on the processor, so the log tells which ones a pass speaks for.
    std::printf ("read steps on this processor: %s\n", frameReaderKind());
    expectPlainReads<std::int16_t> (SampleWidth::int16, "16-bit");
    expectPlainReads<float> (SampleWidth::float32, "float");
}
} // namespace
