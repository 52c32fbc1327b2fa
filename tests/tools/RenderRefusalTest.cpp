// quellin-render on a set the machine cannot hold: a message and a failing exit, never a file of
// silence that looks like a render.
#include "KitProcess.h"
#include "support/HostileInput.h"
#include "support/SampleFixtures.h"
#include "support/Sanitizers.h"

#include <gtest/gtest.h>

namespace
{
TEST (RenderRefusal, ASetLargerThanTheMemoryEndsWithAMessageAndNoRender)
{
    if (testing_support::underSanitizer)
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
    TempFolder dir;
    constexpr double rate = 44100.0;
    const auto entry = fixtures::writeSingleLayerSet (
        dir.get(), "large", { fixtures::sineWave (220.0, 0.5, rate, 0.5f, 2) }, { 60 }, rate, {}, 2, 16);
    const juce::File monolith (entry.monolithPath);
    juce::MemoryBlock bytes;
    monolith.loadFileAsData (bytes);
    ASSERT_TRUE (hostile::claimFlacLength (bytes, 400000000)); // 1.6 GB of 16-bit stereo frames
    ASSERT_TRUE (monolith.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto midiFile = dir / "note.mid";
    ASSERT_TRUE (fixtures::writeOneNote (midiFile));

    // Held in memory it needs the frames' memory; streamed, their address range.
    const std::pair<const char*, const char*> storages[] = { { "memory", "needs 1.5 GB of memory" },
                                                             { "automatic", "needs 1.5 GB of address space" } };
    for (const auto& [storage, message] : storages)
    {
        const auto wav = dir / "out.wav";
        const auto outcome = kitprocess::runProgram (
            QUELLIN_RENDER,
            { "--mapping", dir.get().getChildFile ("large.kmap").getFullPathName(), "--midi",
              midiFile.getFullPathName(), "--out", wav.getFullPathName(), "--storage", storage },
            60.0, 1024ll * 1024 * 1024);
        EXPECT_EQ (outcome.exitCode, 1) << storage << ": " << outcome.err;
        EXPECT_TRUE (outcome.err.contains (message)) << storage << ": " << outcome.err;
        EXPECT_FALSE (wav.exists()) << storage;
    }
}
} // namespace
