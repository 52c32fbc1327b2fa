/*
 * Checks how a sampler point keeps its loop start, loop end and crossfade consistent with its
 * region. The region is given in samples and the loop in seconds, so the expected limits come from
 * dividing by sourceSampleRate. Building the layer creates the point; values are then set through
 * its members or straight on the node, and the next read shows them constrained. Within a test the
 * checks build on one another, so their order matters.
 */
#include "model/SamplerSoundPoint.h"
#include "support/InstrumentBuilder.h"

#include <gtest/gtest.h>

namespace
{
using namespace build;

// The cast is not checked, so the layer must start with a point of type "sampler". The reference
// lasts only as long as the layer does.
SamplerSoundPoint& samplerIn (SoundLayer& layer)
{
    return *dynamic_cast<SamplerSoundPoint*> (layer.points.getObjectPointerUnchecked (0));
}

TEST (SamplerLoopConstraints, MissingLoopValuesStartAtRegionPlusCrossfade)
{
    auto node = sound ("sampler", 60, 100,
                       { { Ids::startSample, 0 }, { Ids::endSample, 48000 }, { Ids::sourceSampleRate, 48000 },
                         { Ids::loopCrossfadeSeconds, 0.1 } });
    SoundLayer layer (nullptr, build::layer ("l", "Note On", { node }));
    auto& p = samplerIn (layer);

    EXPECT_FLOAT_EQ (p.loopStart.get(), 0.1f);
    EXPECT_FLOAT_EQ (p.loopEnd.get(), 0.1f);
    // Copies of a ValueTree share one node, so the values that building filled in are visible
    // through this one.
    EXPECT_NEAR ((double) node[Ids::loopStart], 0.1, 1e-6);
    EXPECT_NEAR ((double) node[Ids::loopEnd], 0.1, 1e-6);
    EXPECT_FLOAT_EQ (p.loopCrossfadeSeconds.get(), 0.1f);
}

// The region runs from 4800 / 48000 = 0.1 s to 96000 / 48000 = 2.0 s. With a crossfade of 0.05 s,
// the loop may lie between 0.15 s and 1.95 s.
TEST (SamplerLoopConstraints, ConflictingValuesAreHeldInsideTheRegion)
{
    auto node = sound ("sampler", 60, 100,
                       { { Ids::startSample, 4800 }, { Ids::endSample, 96000 }, { Ids::sourceSampleRate, 48000 },
                         { Ids::loopCrossfadeSeconds, 0.05 }, { Ids::loopStart, 0.5 }, { Ids::loopEnd, 1.5 } });
    SoundLayer layer (nullptr, build::layer ("l", "Note On", { node }));
    auto& p = samplerIn (layer);

    EXPECT_FLOAT_EQ (p.loopStart.get(), 0.5f);
    EXPECT_FLOAT_EQ (p.loopEnd.get(), 1.5f);

    p.loopEnd.setValue (0.2f, nullptr);
    EXPECT_FLOAT_EQ (p.loopEnd.get(), 0.5f) << "an end below the start reads as the start";

    p.loopEnd.setValue (5.0f, nullptr);
    EXPECT_FLOAT_EQ (p.loopEnd.get(), 2.0f - 0.05f) << "the end stays a crossfade before the region end";

    p.loopStart.setValue (0.0f, nullptr);
    EXPECT_FLOAT_EQ (p.loopStart.get(), 0.1f + 0.05f) << "the start stays a crossfade after the region start";

    // The loop end now reads 1.95 s, which leaves 2.0 - 1.95 = 0.05 s for the crossfade.
    p.loopCrossfadeSeconds.setValue (1.0f, nullptr);
    EXPECT_NEAR (p.loopCrossfadeSeconds.get(), 0.05f, 1e-6) << "limited by the room after the loop end";

    p.loopCrossfadeSeconds.setValue (-1.0f, nullptr);
    EXPECT_FLOAT_EQ (p.loopCrossfadeSeconds.get(), 0.0f);

    // Written past the member, as a loaded preset could do: the limit applies on reading and
    // leaves the stored value alone.
    node.setProperty (Ids::loopStart, 9.0, nullptr);
    EXPECT_FLOAT_EQ (p.loopStart.get(), p.loopEnd.get()) << "out-of-range text reads constrained";
    EXPECT_DOUBLE_EQ ((double) node[Ids::loopStart], 9.0) << "while the tree keeps it";
}

TEST (SamplerLoopConstraints, CrossfadeNeverOutgrowsItsLoop)
{
    auto node = sound ("sampler", 60, 100,
                       { { Ids::startSample, 0 }, { Ids::endSample, 96000 }, { Ids::sourceSampleRate, 48000 },
                         { Ids::loopStart, 0.5 }, { Ids::loopEnd, 0.6 } });
    SoundLayer layer (nullptr, build::layer ("l", "Note On", { node }));
    auto& p = samplerIn (layer);

    p.loopCrossfadeSeconds.setValue (0.3f, nullptr);
    EXPECT_NEAR (p.loopCrossfadeSeconds.get(), 0.1f, 1e-6f);
}

TEST (SamplerLoopConstraints, UnknownRateGivesFiniteValues)
{
    // A void rate leaves the property out and 0 stores it as zero; turning samples into seconds
    // must not divide by either.
    for (const auto& rate : { juce::var(), juce::var (0) })
    {
        auto node = sound ("sampler", 60, 100, { { Ids::endSample, 48000 }, { Ids::loopCrossfadeSeconds, 0.1 } });
        if (! rate.isVoid())
            node.setProperty (Ids::sourceSampleRate, rate, nullptr);

        SoundLayer layer (nullptr, build::layer ("l", "Note On", { node }));
        auto& p = samplerIn (layer);
        EXPECT_TRUE (std::isfinite (p.loopStart.get()) && std::isfinite (p.loopEnd.get())
                     && std::isfinite (p.loopCrossfadeSeconds.get()));
        EXPECT_GE (p.loopEnd.get(), p.loopStart.get());
    }
}
} // namespace
