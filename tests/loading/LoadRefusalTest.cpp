// A set whose monolith the instrument cannot hold is refused before it decodes a byte, and says
// why: never an empty set that looks loaded, never a load that eats the machine's memory.
#include "loading/DecodedMonolith.h"
#include "model/SamplerSoundPoint.h"
#include "streaming/SampleStorage.h"
#include "streaming/StreamedMonolith.h"
#include "support/HostileInput.h"
#include "support/SampleFixtures.h"
#include "support/Sanitizers.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace
{
constexpr double rate = 44100.0;

/** A one-point 16-bit stereo set whose monolith header claims `claimedFrames`. */
MappingEntry setClaiming (const TempFolder& dir, juce::uint64 claimedFrames)
{
    const auto entry = fixtures::writeSingleLayerSet (
        dir.get(), "claims", { fixtures::sineWave (220.0, 0.5, rate, 0.5f, 2) }, { 60 }, rate, {}, 2, 16);
    const juce::File monolith (entry.monolithPath);
    juce::MemoryBlock bytes;
    monolith.loadFileAsData (bytes);
    hostile::claimFlacLength (bytes, claimedFrames);
    monolith.replaceWithData (bytes.getData(), bytes.getSize());
    return entry;
}

struct Load
{
    juce::String problem;
    bool pointLoaded = false;
    float mostDecoded = 0.0f; // the highest progress reported while the monolith decoded
};

Load load (const MappingEntry& entry, SampleStorage storage = SampleStorage::automatic,
           int headFrames = StreamedMonolith::defaultHeadFrames)
{
    PointSynthesizer synth;
    synth.setCurrentPlaybackSampleRate (48000.0);
    StreamingOptions options;
    options.storage = storage;
    options.stream.headFrames = headFrames;
    synth.setStreaming (options);
    Load result;
    synth.onLoadingProgress = [&result] (float p)
    {
        if (p < 0.5f)
            result.mostDecoded = juce::jmax (result.mostDecoded, p);
    };
    synth.loadMapping (entry);
    synth.waitForLoader (-1);
    synth.onLoadingProgress = nullptr;
    result.problem = synth.getLoadProblem();
    if (auto* point = dynamic_cast<SamplerSoundPoint*> (synth.layers[0]->points[0].get()))
        result.pointLoaded = point->isLoaded();
    return result;
}

TEST (LoadRefusal, ASetPastTheFrameLimitIsRefusedBeforeItsFirstFrameDecodes)
{
    TempFolder dir;
    const auto entry = setClaiming (dir, 2147963648ull);

    const auto result = load (entry);
    EXPECT_TRUE (result.problem.contains ("2147963648 frames")) << result.problem;
    EXPECT_TRUE (result.problem.contains ("claims.flac")) << result.problem;
    EXPECT_FALSE (result.pointLoaded);
    EXPECT_EQ (result.mostDecoded, 0.0f) << "no decoding progress before the refusal";
    EXPECT_EQ (DecodedMonolith::numAlive(), 0);
}

TEST (LoadRefusal, ASetLargerThanTheMemoryThatCanBeHadIsRefusedWithAMessage)
{
    if (testing_support::underSanitizer)
        GTEST_SKIP() << "a sanitizer's shadow memory makes an address-space limit meaningless";
    TempFolder dir;
    const auto entry = setClaiming (dir, 400000000ull); // 1.6 GB at 16 bits, two channels

    // The process may map 600 MB more than it has now; the set claims more than that.
    rlimit before {};
    ASSERT_EQ (getrlimit (RLIMIT_AS, &before), 0);
    const auto mapped = juce::File ("/proc/self/status")
                            .loadFileAsString()
                            .fromFirstOccurrenceOf ("VmSize:", false, false)
                            .trim()
                            .getLargeIntValue()
                        * 1024;
    rlimit tight = before;
    tight.rlim_cur = (rlim_t) (mapped + 600ll * 1024 * 1024);
    ASSERT_EQ (setrlimit (RLIMIT_AS, &tight), 0);
    const auto result = load (entry, SampleStorage::memory);
    // Streamed, it would need the address range of all its frames: the limit refuses that too.
    const auto streamed = load (entry);

    // A recording as long as the header claims, streamed with heads of 200 million frames: the
    // heads alone (800 MB) do not fit.
    const juce::File mapping (dir / "claims.kmap");
    auto text = mapping.loadFileAsString();
    const auto end =
        text.fromFirstOccurrenceOf ("monolithEndSample=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    ASSERT_TRUE (mapping.replaceWithText (
        text.replace ("monolithEndSample=\"" + end + "\"", "monolithEndSample=\"400000000\"")));
    const auto longRecording = readMappingFile (mapping, dir.get());
    const auto heads = load (longRecording, SampleStorage::disk, 200000000);
    setrlimit (RLIMIT_AS, &before);

    EXPECT_TRUE (heads.problem.startsWith ("\"claims.flac\" needs 763 MB of memory for the first moments of its "
                                           "recordings; only "))
        << heads.problem;
    EXPECT_FALSE (heads.pointLoaded);

    EXPECT_TRUE (result.problem.contains ("needs 1.5 GB of memory")) << result.problem;
    EXPECT_FALSE (result.pointLoaded);
    EXPECT_EQ (result.mostDecoded, 0.0f);
    EXPECT_TRUE (streamed.problem.contains ("needs 1.5 GB of address space")) << streamed.problem;
    EXPECT_FALSE (streamed.pointLoaded);

    // With the memory there, the same header is only a claim: the frames the file holds load.
    const auto unlimited = load (entry);
    EXPECT_TRUE (unlimited.problem.isEmpty()) << unlimited.problem;
    EXPECT_TRUE (unlimited.pointLoaded);
}

TEST (LoadRefusal, ASetNoneOfWhoseRecordingsCanPlayIsNotLoaded)
{
    // The monolith reads, but every slice lies past its end.
    TempFolder dir;
    kit::MonolithBuilder monolith (1, rate);
    monolith.append (fixtures::sineWave (220.0, 0.1, rate));
    const auto mapping = kit::mappingNode (
        { kit::layerNode ("notes", "Note On", { kit::monolithSampler ({ 100000, 200000 }, rate, 60, 127) }) });
    const auto result = load (fixtures::writeSet (dir.get(), "beyond", mapping, monolith));
    EXPECT_EQ (result.problem, "none of its 1 recordings has frames to play");
    EXPECT_FALSE (result.pointLoaded);
}

TEST (LoadRefusal, AnUnreadableMonolithIsNamed)
{
    TempFolder dir;
    const auto entry = setClaiming (dir, 1000);
    juce::File (entry.monolithPath).replaceWithText ("not audio at all");

    const auto result = load (entry);
    EXPECT_TRUE (result.problem.contains ("holds no audio that can be read")) << result.problem;
    EXPECT_FALSE (result.pointLoaded);
}
} // namespace
