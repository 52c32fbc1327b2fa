/*
 * Plays notes through multi points while the loaded flag of one sampler sub-point is cleared or
 * set by hand, and checks that voices still end and that a point which is ready late is heard.
 * MultiSet writes and loads a complete set first, so a test starts from loaded points. The synth's
 * state carries over between renders, which lets a test hold a key in one render and let it go in
 * the next.
 */
#include "model/MultiPoint.h"
#include "model/SamplerSoundPoint.h"
#include "support/Rendering.h"
#include "support/SampleFixtures.h"
#include "support/SynthInspection.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;

/** A set whose layers each hold one "all" multi point of sampler sub-points (root 60). */
struct MultiSet
{
    MultiSet (std::vector<std::pair<juce::String, std::vector<double>>> layerFrequencies)
    {
        kit::MonolithBuilder monolith (1, rate);
        std::vector<juce::ValueTree> layers;
        for (auto& [trigger, frequencies] : layerFrequencies)
        {
            std::vector<juce::ValueTree> subPoints;
            for (const auto hz : frequencies)
                subPoints.push_back (kit::monolithSampler (monolith.append (fixtures::sineWave (hz, 1.0, rate)), rate, 60, 100,
                                                           { { Ids::release, 0.05 } }));
            layers.push_back (kit::layerNode (trigger, trigger, { kit::multiNode (60, 100, MultiPoint::all, subPoints) }));
        }

        synth.setCurrentPlaybackSampleRate (rate);
        fixtures::loadAndWait (synth, fixtures::writeSet (dir.get(), "multi", kit::mappingNode (layers), monolith));
    }

    SamplerSoundPoint& subPoint (int layer, int index)
    {
        // Relies on the shape the constructor writes: point 0 of a layer is its MultiPoint, and
        // index follows the order of that layer's frequencies.
        auto* multi = dynamic_cast<MultiPoint*> (synth.layers[layer]->points[0].get());
        return *dynamic_cast<SamplerSoundPoint*> (multi->subLayer().points[index].get());
    }

    TempFolder dir;
    PointSynthesizer synth;
};

TEST (UnloadedPoints, ANoteOnPlayerThatNeverStartedEndsWithItsNote)
{
    MultiSet set ({ { "Note On", { 220.0, 330.0 } }, { "Note On (1)", { 110.0 } } });
    set.subPoint (0, 1).loaded = false; // a sub-point whose sample never arrived

    // The key goes up at 0.1 s and the release lasts 0.05 s, which leaves 0.35 s before the voices
    // are counted.
    render (set.synth, { { 0, noteOn (60) }, { (int) (0.1 * rate), noteOff (60) } }, (int) (0.5 * rate));
    EXPECT_EQ (inspect::activeNoteVoices (set.synth), 0) << "the note, then the single instance left alone, ended";
}

TEST (UnloadedPoints, AReleaseSoundWhosePointLoadedAfterTheNoteOnPlays)
{
    MultiSet set ({ { "Note Off", { 440.0 } } });
    auto& late = set.subPoint (0, 0);
    late.loaded = false;
    render (set.synth, { { 0, noteOn (60) } }, 4800);
    late.loaded = true; // the loader finishes while the key is held

    const auto out = render (set.synth, { { 0, noteOff (60) } }, 9600);
    EXPECT_NEAR (measureFrequency (out, 0, 1000, 2000, rate), 440.0, 1.0);
}
} // namespace
