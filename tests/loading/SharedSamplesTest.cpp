// Sampler points play views of the decoded monolith: one block of memory for a whole set, shared
// by points that name the same slice, freed with the last view a point or player holds.
#include "loading/DecodedMonolith.h"
#include "model/SamplerSoundPoint.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 44100.0;

struct SharedSet
{
    SharedSet()
    {
        kit::MonolithBuilder monolith (2, rate);
        first = monolith.append (fixtures::sineWave (220.0, 0.2, rate, 0.5f, 2));
        second = monolith.append (fixtures::sineWave (330.0, 0.3, rate, 0.25f, 2, 0.5f));

        // Notes 60 and 62 name the same slice; 64 names the next one.
        const auto mapping = kit::mappingNode ({ kit::layerNode ("notes", "Note On",
                                                                 { kit::monolithSampler (first, rate, 60, 127),
                                                                   kit::monolithSampler (first, rate, 62, 127),
                                                                   kit::monolithSampler (second, rate, 64, 127) }) });
        entry = fixtures::writeSet (dir.get(), "shared", mapping, monolith);
    }

    SamplerSoundPoint* pointWithRoot (PointSynthesizer& synth, int root) const
    {
        for (auto* p : synth.layers[0]->points)
            if (auto* s = dynamic_cast<SamplerSoundPoint*> (p); s != nullptr && s->rootMidiNote.get() == root)
                return s;
        return nullptr;
    }

    TempFolder dir;
    juce::Range<int> first, second;
    MappingEntry entry;
};

TEST (SharedSamples, PointsPlayViewsOfOneDecodedBlockAndOneSliceIsSharedByItsPoints)
{
    SharedSet set;
    const int before = DecodedMonolith::numAlive();

    PointSynthesizer synth;
    fixtures::loadAndWait (synth, set.entry);

    auto* a = set.pointWithRoot (synth, 60);
    auto* b = set.pointWithRoot (synth, 62);
    auto* c = set.pointWithRoot (synth, 64);
    ASSERT_TRUE (a != nullptr && b != nullptr && c != nullptr);
    ASSERT_TRUE (a->isLoaded() && b->isLoaded() && c->isLoaded());

    EXPECT_EQ (a->sample.get(), b->sample.get()) << "one slice, one view";
    EXPECT_EQ (a->getRmsLevel(), b->getRmsLevel());
    EXPECT_EQ (DecodedMonolith::numAlive(), before + 1) << "the loader let go of its own hold";

    // Views, not copies: the second slice's frames sit where the decoded block has them.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (c->sample->frames.getChannel (ch),
                   a->sample->frames.slice (set.second.getStart() - set.first.getStart(), 1).getChannel (ch));

    EXPECT_EQ (a->numLoadedSamples, set.first.getLength());
    EXPECT_EQ (c->numLoadedSamples, set.second.getLength());
    EXPECT_EQ (c->sample->frames.getNumSamples(), set.second.getLength());

    const auto expected = fixtures::sineWave (330.0, 0.3, rate, 0.25f, 2, 0.5f);
    for (int i = 0; i < set.second.getLength(); i += 101)
    {
        ASSERT_NEAR (c->sample->frames.getSample (0, i), expected.getSample (0, i), 1.0f / 16384.0f) << i;
        ASSERT_NEAR (c->sample->frames.getSample (1, i), expected.getSample (1, i), 1.0f / 16384.0f) << i;
    }
}

TEST (SharedSamples, TheDecodedBlockLivesExactlyAsLongAsSomethingViewsIt)
{
    SharedSet set;
    const int before = DecodedMonolith::numAlive();

    PointSynthesizer synth;
    synth.setCurrentPlaybackSampleRate (rate);

    // Released with its points: another load replaces them.
    fixtures::loadAndWait (synth, set.entry);
    EXPECT_EQ (DecodedMonolith::numAlive(), before + 1);
    fixtures::loadAndWait (synth, {});
    EXPECT_EQ (DecodedMonolith::numAlive(), before);

    // Whatever still holds a view (a player's reference, here taken by hand) keeps the block while
    // the set is replaced; what it reads is still the recording, and the block goes with it.
    fixtures::loadAndWait (synth, set.entry);
    SampleData::Ptr held = set.pointWithRoot (synth, 64)->sample;
    fixtures::loadAndWait (synth, {});
    synth.collectReleasedReferences();
    EXPECT_EQ (DecodedMonolith::numAlive(), before + 1);

    const auto expected = fixtures::sineWave (330.0, 0.3, rate, 0.25f, 2, 0.5f);
    EXPECT_NEAR (held->frames.getSample (0, 1234), expected.getSample (0, 1234), 1.0f / 16384.0f);

    held = nullptr;
    EXPECT_EQ (DecodedMonolith::numAlive(), before);
}
} // namespace
