/*
 * Holds SegmentEnvelope to the exact output of juce::ADSR, both sample by sample and in straight
 * segments. A caller asks for currentSegment, adds its increment once per sample and hands the
 * last level back through continueFrom; where the segment has length 0, getNextSample takes a
 * single step instead. The decibel decay has no counterpart in juce::ADSR, so there the two ways
 * of rendering are compared with each other and with the expected slope.
 */
#include "engine/SegmentEnvelope.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct Case
{
    double rate;
    SegmentEnvelope::Parameters parameters;
    // The note-off comes just before sample number heldSamples. Depending on the case it falls in
    // the attack, the decay or the sustain.
    int heldSamples, releasedSamples;
};

const Case cases[] = {
    { 48000, { 0.05f, 0.4f, 0.3f, 0.3f }, 40000, 20000 },
    { 44100, { 0.1f, 0.1f, 1.0f, 0.1f }, 9000, 6000 },   // no decay: attack straight to sustain
    { 48000, { 0.0f, 9.0f, 0.0f, 0.35f }, 96000, 20000 }, // a long decay to silence
    { 96000, { 0.0f, 0.0f, 0.6f, 0.0f }, 500, 10 },       // no stages at all
    { 48000, { 0.002f, 0.0f, 0.5f, 1.5f }, 3000, 80000 }, // attack to 1, then straight to 0.5
    { 22050, { 3.0f, 0.2f, 0.25f, 0.01f }, 30000, 2000 }, // released during the attack
    { 48000, { -1.0f, -1.0f, 1.0f, 0.005f }, 1000, 1000 }, // the kill envelope's shape
};

// Compares the bits rather than the values, so that 0 and -0 count as different and even the
// smallest rounding difference fails.
bool same (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

/** Renders through segments of at most `chunk` samples, one sample at a time where none is left. */
std::vector<float> renderInSegments (SegmentEnvelope& envelope, int numSamples, int chunk)
{
    std::vector<float> out;
    while ((int) out.size() < numSamples)
    {
        const auto segment = envelope.currentSegment();
        // The chunk and the samples still wanted are both at least 1 here, so n is 0 or less only
        // when the envelope offers no segment.
        const int n = juce::jmin (segment.length, chunk, numSamples - (int) out.size());
        if (n <= 0)
        {
            out.push_back (envelope.getNextSample());
            continue;
        }

        auto level = segment.level;
        for (int i = 0; i < n; ++i)
        {
            // The increment is added step by step, not multiplied by the index, because repeated
            // float addition rounds differently and the result must match to the last bit.
            level += segment.increment;
            out.push_back (level);
        }
        // The envelope has not moved while the segment was being read. Without this call the next
        // currentSegment would start from the old level again.
        envelope.continueFrom (level, n);
    }
    return out;
}

TEST (SegmentEnvelope, EverySampleMatchesTheFrameworkEnvelopeBitForBit)
{
    for (const auto& c : cases)
    {
        juce::ADSR reference;
        SegmentEnvelope envelope;
        envelope.setSampleRate (c.rate);
        envelope.setParameters (c.parameters);
        envelope.noteOn();
        reference.setSampleRate (c.rate);
        reference.setParameters (c.parameters);
        reference.noteOn();

        for (int i = 0; i < c.heldSamples + c.releasedSamples; ++i)
        {
            if (i == c.heldSamples)
            {
                reference.noteOff();
                envelope.noteOff();
            }
            const auto expected = reference.getNextSample();
            const auto actual = envelope.getNextSample();
            ASSERT_TRUE (same (expected, actual)) << "sample " << i << ": " << expected << " vs " << actual;
            ASSERT_EQ (reference.isActive(), envelope.isActive()) << "sample " << i;
        }
    }
}

TEST (SegmentEnvelope, SegmentsAddUpToTheSameSamples)
{
    for (const auto& c : cases)
    {
        // A chunk of 1 asks for a new segment at every sample, 37 cuts stages at odd places, and 1
        // << 20 exceeds every case, so that only the envelope itself limits the length.
        for (const int chunk : { 1, 37, 512, 1 << 20 })
        {
            juce::ADSR reference;
            reference.setSampleRate (c.rate);
            reference.setParameters (c.parameters);
            reference.noteOn();

            SegmentEnvelope envelope;
            envelope.setSampleRate (c.rate);
            envelope.setParameters (c.parameters);
            envelope.noteOn();

            auto actual = renderInSegments (envelope, c.heldSamples, chunk);
            // The held part is rendered to its exact end first, so no segment runs across the
            // note-off. The reference below gets its note-off before the same sample.
            envelope.noteOff();
            const auto released = renderInSegments (envelope, c.releasedSamples, chunk);
            actual.insert (actual.end(), released.begin(), released.end());

            for (int i = 0; i < (int) actual.size(); ++i)
            {
                if (i == c.heldSamples)
                    reference.noteOff();
                const auto expected = reference.getNextSample();
                ASSERT_TRUE (same (expected, actual[(size_t) i]))
                    << "chunk " << chunk << ", sample " << i << ": " << expected << " vs " << actual[(size_t) i];
            }
            EXPECT_EQ (reference.isActive(), envelope.isActive());
        }
    }
}

TEST (SegmentEnvelope, ChangesDuringAStageMatchTheFrameworkEnvelope)
{
    // New parameters in the middle of a stage (the rates are recalculated and the stage may end),
    // a release during the decay, and a restart from a release the way release sounds start.
    juce::ADSR reference;
    SegmentEnvelope envelope;
    // Applies each change to both envelopes between the same two samples; a change made to only
    // one would shift everything after it.
    const auto both = [&] (auto&& change)
    {
        change (reference);
        change (envelope);
    };

    both ([] (auto& e) { e.setSampleRate (48000); e.setParameters ({ 0.01f, 0.5f, 0.2f, 0.3f }); e.noteOn(); });

    std::vector<float> expected, actual;
    const auto play = [&] (int numSamples, int chunk)
    {
        for (int i = 0; i < numSamples; ++i)
            expected.push_back (reference.getNextSample());
        const auto rendered = renderInSegments (envelope, numSamples, chunk);
        actual.insert (actual.end(), rendered.begin(), rendered.end());
    };

    play (300, 64);
    // 300 of the 480 attack samples are done, so the level is 0.625. The longer attack climbs the
    // rest at 1 / 960 per sample and needs about 360 more.
    both ([] (auto& e) { e.setParameters ({ 0.02f, 0.25f, 0.4f, 0.1f }); }); // during the attack
    play (3000, 512);
    // The decay has run for about 2640 samples at 0.6 / 12000 each and stands near 0.868, which is
    // below the new sustain level of 0.9.
    both ([] (auto& e) { e.setParameters ({ 0.02f, 0.25f, 0.9f, 0.1f }); }); // sustain above the level: the decay ends
    play (700, 100);
    both ([] (auto& e) { e.noteOff(); });
    play (2000, 333);
    both ([] (auto& e) { e.setParameters ({ 0.0f, 0.3f, 0.5f, 0.6f }); }); // during the release: its rate changes
    play (2000, 333);
    // The one sample taken between noteOn and noteOff is discarded for both envelopes. With an
    // attack of 0 the note begins at the top, so the release falls from there and its 28800
    // samples end within the last stretch.
    both ([] (auto& e) { e.reset(); e.noteOn(); e.getNextSample(); e.noteOff(); });
    play (40000, 4096);

    ASSERT_EQ (expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_TRUE (same (expected[i], actual[i])) << "sample " << i << ": " << expected[i] << " vs " << actual[i];
    EXPECT_EQ (reference.isActive(), envelope.isActive());
}

TEST (SegmentEnvelope, SegmentsCoverAlmostAllOfEachStage)
{
    SegmentEnvelope envelope;
    envelope.setSampleRate (48000);
    envelope.setParameters ({ 0.05f, 0.4f, 0.3f, 0.3f });
    envelope.noteOn();

    // The attack lasts 2400 samples; a segment may hold back only the last few.
    const auto attack = envelope.currentSegment();
    // The upper limit matters too: the segment must stop short of the stage's end, so that the
    // change of stage is left to getNextSample.
    EXPECT_GE (attack.length, 2390);
    EXPECT_LT (attack.length, 2400);
    EXPECT_FLOAT_EQ (attack.increment, 1.0f / 2400.0f);

    envelope.reset();
    EXPECT_EQ (envelope.currentSegment().length, 0) << "an idle envelope has nothing to hand out";
}
} // namespace

namespace
{
TEST (SegmentEnvelope, ADecibelDecayHoldsThenFallsSteadilyInDecibelsInSegmentsAsSampleBySample)
{
    // Hold 0.5 s, then 100 dB per 20 s down to -60 dB; rendered sample by sample and in segments.
    const auto start = [] (SegmentEnvelope& e)
    {
        e.setSampleRate (48000);
        e.setParameters ({ 0.0f, 20.0f, 0.001f, 0.3f });
        // The hold comes before the fall: at 5 dB per second after 0.5 s, the level reaches -60 dB
        // at 12.5 s, well within the 14 s rendered.
        e.setDecibelDecay (true, 0.5f);
        e.noteOn();
    };
    SegmentEnvelope bySample, bySegment;
    start (bySample);
    start (bySegment);

    const int total = 48000 * 14;
    std::vector<float> expected;
    for (int i = 0; i < total; ++i)
        expected.push_back (bySample.getNextSample());
    const auto actual = renderInSegments (bySegment, total, 1000);
    for (int i = 0; i < total; ++i)
        ASSERT_TRUE (same (expected[(size_t) i], actual[(size_t) i])) << "sample " << i;

    const auto dbAt = [&] (double seconds) { return juce::Decibels::gainToDecibels (expected[(size_t) (seconds * 48000)]); };
    EXPECT_NEAR (dbAt (0.4), 0.0, 1.0e-6);
    // The three times should give -5, -25 and -50 dB.
    for (const double t : { 1.5, 5.5, 10.5 })
        EXPECT_NEAR (dbAt (t), -100.0 * (t - 0.5) / 20.0, 0.05) << t << " s";
    EXPECT_NEAR (dbAt (13.5), -60.0, 1.0e-3) << "stops at the sustain level";

    // The release falls 100 dB per 0.3 s as well: from -60 dB it ends after 0.12 s.
    bySample.noteOff();
    bySegment.noteOff();
    std::vector<float> released;
    for (int i = 0; i < 48000 / 5; ++i)
        released.push_back (bySample.getNextSample());
    const auto releasedInSegments = renderInSegments (bySegment, 48000 / 5, 1000);
    for (size_t i = 0; i < released.size(); ++i)
        ASSERT_TRUE (same (released[i], releasedInSegments[i])) << "released sample " << i;
    // Index 9600 / 4 = 2400 lies 0.05 s into the release, where about 16.7 dB have gone and the
    // level is near -76.7 dB. The envelope ends at -100 dB, after about 5760 of the 9600 samples.
    EXPECT_NEAR (juce::Decibels::gainToDecibels (released[48000 / 20]), -60.0 - 100.0 * 0.05 / 0.3, 0.05);
    EXPECT_FALSE (bySample.isActive());
    EXPECT_FALSE (bySegment.isActive());
}
} // namespace
