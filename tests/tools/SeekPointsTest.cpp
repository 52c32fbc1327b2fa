/*
 * Runs the kit tool as its own process to write a demo and an import, then reads the saved mapping
 * and monolith back from disk. A shared check collects the sampler nodes that use the monolith and
 * holds each one's stored level and the FLAC seek points against the decoded audio. The last test
 * adds levels to a WAV monolith in process, where there is no FLAC layout to read.
 */
#include "loading/DecodedMonolith.h"
#include "loading/FlacSeekTable.h"
#include "support/SampleFixtures.h"
#include "tools/KitProcess.h"

#include <gtest/gtest.h>

/** Sets the tool writes carry what streaming from disk needs: a seek point for every recording
    and each recording's level, the one the loader would measure, on its sampler nodes. */
namespace
{
void collectMonolithSounds (const juce::ValueTree& node, std::vector<juce::ValueTree>& out)
{
    // Nodes without the flag read as false and are passed over, but their children are still
    // searched, so samplers are found at any depth.
    for (const auto& child : node)
    {
        if ((bool) child[Ids::usingMonolith])
            out.push_back (child);
        collectMonolithSounds (child, out);
    }
}

void expectSeekPointsAndLevels (const juce::File& mappingFile)
{
    SCOPED_TRACE (mappingFile.getFileName().toStdString());
    const auto xml = juce::parseXML (mappingFile);
    ASSERT_NE (xml, nullptr);
    const auto mapping = juce::ValueTree::fromXml (*xml);
    const auto monolith = mappingFile.getSiblingFile (mapping[Ids::monolithpath].toString());

    std::vector<juce::ValueTree> sounds;
    collectMonolithSounds (mapping, sounds);
    // An empty list would skip the loop below and let the check pass without testing anything.
    ASSERT_GE (sounds.size(), 2u);

    FlacLayout layout;
    ASSERT_TRUE (readFlacLayout (monolith, layout));
    const auto decoded = decodeMonolith (monolith, {});
    ASSERT_NE (decoded, nullptr);
    const int available = decoded->frames.getNumSamples();

    for (const auto& sound : sounds)
    {
        const int first = juce::jlimit (0, available, (int) sound[Ids::monolithStartSample]);
        // Clamping the end to first..available keeps the length from going negative: with 1000
        // frames, a range of 900..1200 becomes 900..1000.
        const int last = juce::jlimit (first, available, (int) sound[Ids::monolithEndSample]);
        SCOPED_TRACE ("range " + std::to_string (first) + ".." + std::to_string (last));

        ASSERT_TRUE (sound.hasProperty (Ids::rmsLevel));
        EXPECT_EQ ((float) (double) sound[Ids::rmsLevel], decoded->frames.getLevel (first, last - first));
        // Equality alone would also hold for a silent range, with zero on both sides.
        EXPECT_GT ((float) (double) sound[Ids::rmsLevel], 0.0f);

        // The end is exclusive: a point at 4096 covering 4096 samples holds 8191 but not 8192. A
        // count of one therefore rules out both a missing point and a duplicate.
        const auto holds = [first] (const FlacSeekPoint& p)
        { return p.sample <= first && first < p.sample + p.frameSamples; };
        EXPECT_EQ (std::count_if (layout.points.begin(), layout.points.end(), holds), 1);
    }
}

TEST (SeekPoints, SetsTheToolWritesHaveAPointAndALevelPerRecording)
{
    TempFolder folder;

    // The demo, written from memory in one go.
    const auto demo = kitprocess::run ({ "demo", (folder / "demo").getFullPathName() }, 60.0);
    ASSERT_EQ (demo.exitCode, 0) << demo.err;
    expectSeekPointsAndLevels ((folder / "demo").getChildFile ("Quellin Demo Piano.kmap"));

    // An import, whose monolith is streamed recording by recording (lengths that end inside frames).
    const auto source = folder / "Felt";
    ASSERT_TRUE (source.createDirectory());
    int i = 0;
    for (const auto* name : { "048-60.wav", "048-120.wav", "060-100.wav", "072-100.wav" })
    {
        juce::String error;
        // The increment happens here, so the next statement sees i from 1 to 4: the first file
        // lasts 0.3 s at 130 Hz, the fourth 0.711 s at 520 Hz.
        const auto seconds = 0.3 + 0.137 * i++;
        ASSERT_TRUE (kit::writeAudioFile (source.getChildFile (name),
                                          fixtures::sineWave (130.0 * i, seconds, 44100.0, 0.2f * (float) i), 44100.0,
                                          24, error))
            << error;
    }
    const auto imported = kitprocess::run ({ "import", source.getFullPathName(), (folder / "set").getFullPathName() },
                                           60.0);
    ASSERT_EQ (imported.exitCode, 0) << imported.err;
    expectSeekPointsAndLevels ((folder / "set").getChildFile ("Felt.kmap"));
}

TEST (SeekPoints, AWavMonolithGetsTheLevelsOnly)
{
    TempFolder folder;
    constexpr double rate = 44100.0;
    kit::MonolithBuilder builder (1, rate);
    std::vector<juce::ValueTree> sounds;
    // Pitch, length and loudness all follow the root, so a level stored on the wrong sampler would
    // not match.
    for (const int root : { 48, 60, 72 })
        sounds.push_back (kit::monolithSampler (
            builder.append (fixtures::sineWave (2.0 * root, 0.2 + root / 1000.0, rate, root / 100.0f)), rate, root,
            100));
    auto mapping = kit::mappingNode ({ kit::layerNode ("notes", "Note On", sounds) });

    juce::String error;
    const auto wav = folder / "set.wav";
    ASSERT_TRUE (kit::writeAudioFile (wav, builder.view(), rate, 16, error)) << error;
    ASSERT_TRUE (kit::addLevelsAndSeekPoints (wav, mapping, error)) << error;

    FlacLayout layout;
    EXPECT_FALSE (readFlacLayout (wav, layout));
    const auto decoded = decodeMonolith (wav, {});
    ASSERT_NE (decoded, nullptr);
    // ValueTree copies share one node, so these handles show the levels written through the
    // mapping.
    for (const auto& sound : sounds)
    {
        const int first = sound[Ids::monolithStartSample], last = sound[Ids::monolithEndSample];
        EXPECT_EQ ((float) (double) sound[Ids::rmsLevel], decoded->frames.getLevel (first, last - first));
        EXPECT_GT ((float) (double) sound[Ids::rmsLevel], 0.0f);
    }
}
} // namespace
