/*
 * Runs the whole path from a mapping on disk to points that can play. A test writes a set into a
 * temporary folder, reads it back as an entry with readMappingFile, loads that into a
 * PointSynthesizer with loadAndWait, and then inspects the points that allSamplers collects.
 * Nothing may be asserted about the points until the loader is done, so only the last test calls
 * loadMapping directly, to catch a load halfway. Tests that damage or edit a set change its files
 * first and read the entry afterwards.
 */
#include "model/MultiPoint.h"
#include "model/SamplerSoundPoint.h"
#include "support/ConfigSandbox.h"
#include "support/Rendering.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>

#include <mutex>

namespace
{
using namespace fixtures;
constexpr double rate = 44100.0;

// Goes depth first into each MultiPoint's sub-layer, so samplers come out in layer order at any
// nesting depth. The pointers are borrowed: they hold no reference and dangle once the layer lets
// its points go.
std::vector<SamplerSoundPoint*> samplersOf (const SoundLayer& layer)
{
    std::vector<SamplerSoundPoint*> out;
    for (auto* p : layer.points)
    {
        // A MultiPoint is not listed itself, only the samplers found within it. Points of other
        // kinds are skipped.
        if (auto* s = dynamic_cast<SamplerSoundPoint*> (p))
            out.push_back (s);
        else if (auto* m = dynamic_cast<MultiPoint*> (p))
            for (auto* inner : samplersOf (m->subLayer()))
                out.push_back (inner);
    }
    return out;
}

// Keeps the order of the layers and of the points in them. Tests that compare samplers[i] with the
// i-th sound they wrote depend on it.
std::vector<SamplerSoundPoint*> allSamplers (const PointSynthesizer& synth)
{
    std::vector<SamplerSoundPoint*> out;
    for (auto* layer : synth.layers)
        for (auto* s : samplersOf (*layer))
            out.push_back (s);
    return out;
}

// Returns void because ASSERT_TRUE needs that. A failed write is recorded and ends this helper
// only; the calling test goes on.
void writeText (const juce::File& f, const juce::String& text)
{
    ASSERT_TRUE (f.replaceWithText (text));
}

// The monolith is found again on every read of the mapping, so one set can be edited on disk and
// read several times. The two outcomes are a full path to a file that exists, or an empty entry.
TEST (MappingFile, MonolithFallsBackToTheFlacNamedLikeTheMapping)
{
    TempFolder dir;
    auto entry = writeSingleLayerSet (dir.get(), "set", { sineWave (440, 0.1, rate) }, { 69 }, rate);
    ASSERT_FALSE (entry.isEmpty());
    EXPECT_EQ (entry.monolithPath, (dir / "set.flac").getFullPathName());
    EXPECT_EQ (entry.mapping[Ids::relativepath].toString(), "set.kmap");

    // "monolithpath" names a file that is not there: the FLAC beside the mapping serves.
    auto xml = juce::parseXML (dir / "set.kmap");
    xml->setAttribute ("monolithpath", "missing.flac");
    xml->writeTo (dir / "set.kmap");
    EXPECT_EQ (readMappingFile (dir / "set.kmap", dir.get()).monolithPath, (dir / "set.flac").getFullPathName());

    // No "monolithpath" at all: the same fallback, rather than the folder.
    xml->removeAttribute ("monolithpath");
    xml->writeTo (dir / "set.kmap");
    EXPECT_EQ (readMappingFile (dir / "set.kmap", dir.get()).monolithPath, (dir / "set.flac").getFullPathName());

    (dir / "set.flac").deleteFile();
    // With the FLAC gone the fallback has nothing to find either, and the entry comes back empty
    // although the XML is still valid.
    EXPECT_TRUE (readMappingFile (dir / "set.kmap", dir.get()).isEmpty()) << "no monolith, no mapping";
}

// Unfinished XML, an empty file, an absent file and a null File are all reported the same way,
// through isEmpty().
TEST (MappingFile, UnusableFilesGiveEmptyEntries)
{
    TempFolder dir;
    writeText (dir / "broken.kmap", "<mapping monolithpath=\"x.flac\"><layer");
    // A FLAC of the matching name exists here, so a missing monolith cannot be what makes the
    // broken mapping's entry empty.
    writeText (dir / "broken.flac", "not audio");
    writeText (dir / "empty.kmap", "");

    EXPECT_TRUE (readMappingFile (dir / "broken.kmap", dir.get()).isEmpty());
    EXPECT_TRUE (readMappingFile (dir / "empty.kmap", dir.get()).isEmpty());
    EXPECT_TRUE (readMappingFile (dir / "absent.kmap", dir.get()).isEmpty());
    EXPECT_TRUE (readMappingFile (juce::File(), dir.get()).isEmpty());
}

// The second argument of readMappingFile is the folder the path is measured from. A mapping one
// folder down therefore keeps that folder in its relativepath, with the platform's separator.
TEST (MappingFile, RelativePathFromTheSampleFolder)
{
    TempFolder dir;
    auto sub = dir / "pianos";
    writeSingleLayerSet (sub, "grand", { sineWave (440, 0.1, rate) }, { 69 }, rate);
    const auto entry = readMappingFile (sub.getChildFile ("grand.kmap"), dir.get());
    EXPECT_EQ (entry.mapping[Ids::relativepath].toString(),
               juce::String ("pianos") + juce::File::getSeparatorString() + "grand.kmap");
}

TEST (MappingLoad, BuildsLayersRecordsTheMappingAndLoadsEveryPoint)
{
    TempFolder dir;
    const auto entry = writeSingleLayerSet (dir.get(), "set", { sineWave (220, 0.2, rate), sineWave (440, 0.2, rate) },
                                            { 57, 69 }, rate);

    PointSynthesizer synth;
    loadAndWait (synth, entry);

    ASSERT_EQ (synth.layers.size(), 1);
    EXPECT_EQ (synth.layers[0]->getName(), "notes");
    // The settings and the preset store short relative names, while getMonolithPath() below gives
    // the full path.
    EXPECT_EQ (synth.settings.settings[Ids::loadedmapping].toString(), "set.kmap");
    EXPECT_EQ (synth.settings.preset[Ids::monolithpath].toString(), "set.flac");
    // Equality of two ValueTrees means they refer to the same underlying node, not that their
    // contents match, so this proves the synth holds the entry's own tree.
    EXPECT_EQ (synth.mappingTree, entry.mapping);
    EXPECT_EQ (synth.getMonolithPath(), entry.monolithPath);

    for (auto* p : allSamplers (synth))
    {
        EXPECT_TRUE (p->isLoaded());
        // 0.2 s at 44100 Hz is 8820 frames for each point.
        EXPECT_EQ (p->numLoadedSamples, (int) (0.2 * rate));
        // A sine with peak 0.5 has an RMS of 0.5 / sqrt (2), about 0.354. Both recordings hold
        // whole cycles, 44 at 220 Hz and 88 at 440 Hz, so no partial cycle shifts the level.
        EXPECT_NEAR (p->getRmsLevel(), 0.5f / std::sqrt (2.0f), 0.01f);
    }
}

// A synth is never left without a layer: an empty entry and a mapping without layers both end with
// a single "Layer 1". They differ in what is recorded, since only the real mapping sets a name and
// a loadedmapping.
TEST (MappingLoad, EmptyEntryAndLayerlessMappingGetOneEmptyLayer)
{
    PointSynthesizer synth;
    // A stale value is planted so that the empty load has something to clear.
    synth.settings.settings.setProperty (Ids::loadedmapping, "old.kmap", nullptr);
    loadAndWait (synth, {});
    ASSERT_EQ (synth.layers.size(), 1);
    EXPECT_EQ (synth.layers[0]->getName(), "Layer 1");
    EXPECT_EQ (synth.settings.preset.getNumChildren(), 1);
    // Both checks are needed. Reading an absent property also gives a void var, so only
    // hasProperty shows that the property was kept and its value voided.
    EXPECT_TRUE (synth.settings.settings.hasProperty (Ids::loadedmapping));
    EXPECT_TRUE (synth.settings.settings[Ids::loadedmapping].isVoid());

    TempFolder dir;
    // Even a mapping without layers needs a monolith, because without one readMappingFile would
    // return an empty entry and the first case would merely be repeated.
    kit::MonolithBuilder monolith (1, rate);
    monolith.append (sineWave (440, 0.05, rate));
    juce::String error;
    ASSERT_TRUE (
        kit::writeSampleSet (dir.get(), "bare", kit::mappingNode ({}, { { Ids::name, "Bare" } }), monolith, error));
    loadAndWait (synth, readMappingFile (dir / "bare.kmap", dir.get()));
    ASSERT_EQ (synth.layers.size(), 1);
    EXPECT_EQ (synth.layers[0]->getName(), "Layer 1");
    EXPECT_EQ (synth.settings.name.get(), "Bare");
    EXPECT_EQ (synth.settings.settings[Ids::loadedmapping].toString(), "bare.kmap");
}

TEST (MappingLoad, ProgressRunsThroughTheMonolithThenEachPoint)
{
    TempFolder dir;
    std::vector<juce::AudioBuffer<float>> four;
    for (int i = 0; i < 4; ++i)
        four.push_back (sineWave (200 + 100 * i, 0.5, rate));
    const auto entry = writeSingleLayerSet (dir.get(), "four", four, { 60, 62, 64, 66 }, rate);

    PointSynthesizer synth;
    // Guards the list because progress may be reported from the loader's thread while this one
    // owns the vector.
    std::mutex m;
    std::vector<float> seen;
    synth.onLoadingProgress = [&] (float p)
    {
        const std::lock_guard<std::mutex> g (m);
        seen.push_back (p);
    };
    loadAndWait (synth, entry);

    const std::lock_guard<std::mutex> g (m);
    ASSERT_GE (seen.size(), 6u);
    EXPECT_FLOAT_EQ (seen.front(), 0.0f);

    // Starts at 1 so that seen[i - 1] is always valid. It stops at the first value above 0.5,
    // which leaves i at the start of the per-point steps.
    size_t i = 1;
    for (; i < seen.size() && seen[i] <= 0.5f; ++i)
        EXPECT_GE (seen[i], seen[i - 1]) << "the monolith read only moves forward";
    EXPECT_FLOAT_EQ (seen[i - 1], 0.5f);

    const std::vector<float> tail (seen.begin() + (std::ptrdiff_t) i, seen.end());
    ASSERT_EQ (tail.size(), 5u) << "one step per point, then the pass's end";
    // The points share the upper half evenly: after k of 4 the progress is 0.5 + 0.5 * k / 4,
    // giving 0.625, 0.75 and 0.875. These are exact in binary, so plain equality works. The fourth
    // step would come to 1.0 and is held just below it.
    EXPECT_EQ (std::vector<float> (tail.begin(), tail.begin() + 3), (std::vector<float> { 0.625f, 0.75f, 0.875f }));
    EXPECT_TRUE (tail[3] > 0.875f && tail[3] < 1.0f) << "complete is said once, after the pass let go of the monolith";
    EXPECT_EQ (tail[4], 1.0f);
}

// One sampler sits in the outer multi point and the other a level deeper, so a loader that looked
// only at the top level or one level down would leave a point unloaded.
TEST (MappingLoad, PointsInsideMultiPointsAreLoaded)
{
    TempFolder dir;
    kit::MonolithBuilder monolith (1, rate);
    const auto a = monolith.append (sineWave (440, 0.1, rate));
    const auto b = monolith.append (sineWave (880, 0.1, rate));
    const auto inner = kit::multiNode (60, 100, 2, { kit::monolithSampler (b, rate, 60, 100) });
    const auto multi = kit::multiNode (60, 100, 1, { kit::monolithSampler (a, rate, 60, 100), inner });
    juce::String error;
    ASSERT_TRUE (kit::writeSampleSet (
        dir.get(), "multi", kit::mappingNode ({ kit::layerNode ("notes", "Note On", { multi }) }), monolith, error));

    PointSynthesizer synth;
    loadAndWait (synth, readMappingFile (dir / "multi.kmap", dir.get()));
    const auto samplers = allSamplers (synth);
    ASSERT_EQ (samplers.size(), 2u);
    for (auto* s : samplers)
        EXPECT_TRUE (s->isLoaded());
}

// Each file lasts 3 s, and the frames loaded are the smaller of that and the limit: 2.5 s gives
// 110250, while 10 s gives the whole file, 132300. Six channels are cut to two.
TEST (SampleFiles, SeparateFilesSetRateRegionAndAtMostTwoChannels)
{
    TempFolder dir;
    struct Case
    {
        int channels;
        double maxSeconds;
        int expectedChannels, expectedFrames;
    };
    const Case cases[] = { { 1, 2.5, 1, 110250 }, { 2, 10.0, 2, 132300 }, { 6, 1.0, 2, 44100 }, { 1, 0.0, 0, 0 } };

    // No sound refers to this monolith. It is there because a mapping is only usable with one
    // beside it.
    kit::MonolithBuilder unused (1, rate);
    unused.append (sineWave (100, 0.01, rate));

    std::vector<juce::ValueTree> sounds;
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        juce::AudioBuffer<float> audio (cases[i].channels, (int) (3.0 * rate));
        for (int ch = 0; ch < cases[i].channels; ++ch)
            audio.copyFrom (ch, 0, sineWave (100.0 * (ch + 1), 3.0, rate), 0, 0, audio.getNumSamples());

        juce::String error;
        const auto file = dir / ("s" + juce::String ((int) i) + ".wav");
        ASSERT_TRUE (kit::writeAudioFile (file, audio, rate, 24, error)) << error;

        kit::Properties props { { Ids::path, file.getFullPathName() } };
        // A limit of 0 stands for leaving the property out, and such a sound loads no frames.
        if (cases[i].maxSeconds > 0.0)
            props.push_back ({ Ids::maxSampleLengthSeconds, cases[i].maxSeconds });
        sounds.push_back (kit::soundNode ("sampler", 60, 100, props));
    }

    juce::String error;
    ASSERT_TRUE (kit::writeSampleSet (
        dir.get(), "files", kit::mappingNode ({ kit::layerNode ("notes", "Note On", sounds) }), unused, error));
    // Gives this thread a message loop, which pumpUntil needs to deliver the tree updates. It is
    // declared before the synth so that it is destroyed after it.
    juce::ScopedJuceInitialiser_GUI framework;
    PointSynthesizer synth;
    loadAndWait (synth, readMappingFile (dir / "files.kmap", dir.get()));

    const auto samplers = allSamplers (synth);
    ASSERT_EQ (samplers.size(), std::size (cases));

    // The loader fills the copies the players read; the node follows on the message thread.
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        EXPECT_EQ (samplers[i]->sourceSampleRate.get(), 44100) << i;
        EXPECT_FALSE (samplers[i]->state.hasProperty (Ids::sourceSampleRate)) << "the loader never writes the tree";
    }
    // No messages have been handled until here, which is why the trees above were still untouched.
    // Waiting on the last point assumes the updates of the earlier ones have arrived by then.
    ASSERT_TRUE (pumpUntil ([&] { return samplers.back()->state.hasProperty (Ids::endSample); }));

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        auto* p = samplers[i];
        EXPECT_TRUE (p->isLoaded()) << i;
        EXPECT_EQ (p->numLoadedSamples, cases[i].expectedFrames) << i;
        // For the case without frames either outcome passes, no sample at all or an empty one with
        // a single channel.
        EXPECT_EQ (p->sample != nullptr ? p->sample->frames.getNumChannels() : 0,
                   cases[i].expectedFrames > 0 ? cases[i].expectedChannels : (p->sample != nullptr ? 1 : 0))
            << i;
        EXPECT_EQ ((int) p->state[Ids::sourceSampleRate], 44100) << i;
        EXPECT_EQ ((int) p->state[Ids::endSample], cases[i].expectedFrames) << i;
        EXPECT_TRUE (p->state.hasProperty (Ids::startSample)) << i;
    }
}

// The limit of two channels applies to separate files. A slice is a view of the monolith and keeps
// its channel count, here 3.
TEST (SampleFiles, MonolithSlicesKeepEveryMonolithChannel)
{
    TempFolder dir;
    juce::AudioBuffer<float> three (3, 4410);
    for (int ch = 0; ch < 3; ++ch)
        three.copyFrom (ch, 0, sineWave (100 * (ch + 1), 0.1, rate), 0, 0, 4410);
    const auto entry = writeSingleLayerSet (dir.get(), "three", { three }, { 60 }, rate, {}, 3);

    PointSynthesizer synth;
    loadAndWait (synth, entry);
    const auto samplers = allSamplers (synth);
    ASSERT_EQ (samplers.size(), 1u);
    ASSERT_TRUE (samplers[0]->isLoaded());
    EXPECT_EQ (samplers[0]->sample->frames.getNumChannels(), 3);
}

TEST (CorruptInput, BrokenMonolithsAndAbsurdRangesStaySilentAndFinite)
{
    TempFolder dir;
    const auto entry = writeSingleLayerSet (dir.get(), "set", { sineWave (440, 1.0, rate) }, { 69 }, rate);
    const auto frames = (int) rate;

    struct Variant
    {
        const char* what;
        std::function<void()> damage;
        bool expectLoaded;
    };

    // Rewrites the slice of the first sound in the mapping file, so it takes effect only when the
    // file is read again.
    const auto setRange = [&] (int start, int end)
    {
        auto xml = juce::parseXML (dir / "set.kmap");
        auto* sound = xml->getChildByName ("layer")->getChildByName ("sounds")->getFirstChildElement();
        sound->setAttribute ("monolithStartSample", start);
        sound->setAttribute ("monolithEndSample", end);
        xml->writeTo (dir / "set.kmap");
    };

    juce::MemoryBlock original;
    ASSERT_TRUE ((dir / "set.flac").loadFileAsData (original));
    // A slice loads when part of it overlaps the audio: 44000 to 144100 still has 100 real frames.
    // Inverted ranges and those wholly before frame 0 have none.
    const Variant variants[] = {
        { "truncated monolith",
          [&] { (dir / "set.flac").replaceWithData (original.getData(), original.getSize() / 2); }, true },
        { "not audio", [&] { writeText (dir / "set.flac", "this is not a FLAC file"); }, false },
        { "range past the end", [&] { setRange (frames - 100, frames + 100000); }, true },
        { "inverted range", [&] { setRange (5000, 100); }, false },
        { "negative range", [&] { setRange (-500000, -10); }, false },
        { "huge range", [&] { setRange (0, std::numeric_limits<int>::max()); }, true },
    };

    for (const auto& v : variants)
    {
        (dir / "set.flac").replaceWithData (original.getData(), original.getSize());
        // Damage stays on disk, so the audio and the range are both restored before each variant.
        setRange (0, frames);
        v.damage();

        PointSynthesizer synth;
        synth.setCurrentPlaybackSampleRate (rate);
        loadAndWait (synth, readMappingFile (dir / "set.kmap", dir.get()));
        // Progress reaches 1 for failed loads too; it says the pass has ended, not that it worked.
        EXPECT_FLOAT_EQ (synth.getLoadingProgress(), 1.0f) << v.what;

        const auto samplers = allSamplers (synth);
        ASSERT_EQ (samplers.size(), 1u) << v.what;
        EXPECT_EQ (samplers[0]->isLoaded(), v.expectLoaded) << v.what;

        // Plays the root note and then one three semitones above it, over 2 s, so whatever did
        // load is really read.
        const auto out = render (synth, { { 0, noteOn (69) }, { 30000, noteOn (72) } }, 88200);
        EXPECT_TRUE (allFinite (out)) << v.what;
        EXPECT_LT (peak (out, 0, 88200), 1.0f) << v.what;
        if (! v.expectLoaded)
        {
            // Exact zero is meant: a point that did not load may not leak even a tiny signal.
            EXPECT_EQ (peak (out, 0, 88200), 0.0f) << v.what;
        }
    }
}

TEST (LoaderStop, ANewLoadInterruptsALongMonolithReadPromptly)
{
    TempFolder dir;

    // Silence compresses to almost nothing but still takes seconds to decode.
    juce::AudioBuffer<float> longSilence (1, 60 * 1000 * 1000);
    longSilence.clear();
    kit::MonolithBuilder big (1, rate);
    const auto range = big.append (longSilence);
    // Frees the buffer, about 240 MB of floats, before the set is written and loaded.
    longSilence.setSize (1, 0);
    juce::String error;
    ASSERT_TRUE (kit::writeSampleSet (
        dir.get(), "big",
        kit::mappingNode ({ kit::layerNode (
            "notes", "Note On", { kit::monolithSampler ({ range.getEnd() - 1000, range.getEnd() }, rate, 60, 100) }) }),
        big, error));
    const auto small = writeSingleLayerSet (dir / "small", "small", { sineWave (440, 0.1, rate) }, { 69 }, rate);

    PointSynthesizer synth;
    synth.loadMapping (readMappingFile (dir / "big.kmap", dir.get()));
    // The monolith read spans progress 0 to 0.5, so at 0.01 the loader is about 2% into it.
    while (synth.getLoadingProgress() < 0.01f)
        juce::Thread::sleep (1);

    const auto oldPoints = allSamplers (synth);
    ASSERT_EQ (oldPoints.size(), 1u);
    // The next load replaces the layers and drops their points. This reference keeps the old one
    // alive so it can still be questioned afterwards.
    SoundPoint::Ptr keep (oldPoints[0]);

    loadAndWait (synth, small);
    EXPECT_FALSE (static_cast<SamplerSoundPoint*> (keep.get())->isLoaded())
        << "the old pass stopped inside the monolith read";
    for (auto* p : allSamplers (synth))
        EXPECT_TRUE (p->isLoaded());
    EXPECT_EQ (synth.getMonolithPath(), small.monolithPath);
}
} // namespace
