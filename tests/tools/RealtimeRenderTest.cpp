// quellin-render --realtime plays a set from disk at a host's pace and says how streaming kept up.
#include "KitProcess.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>

namespace
{
// Renders the same note offline and then in real time, so that the report and the pace can be tied
// to the --realtime flag alone.
TEST (RealtimeRender, PlaysAtTheHostsPaceAndTellsLateFramesDiskThreadAndWorstBlock)
{
    TempFolder dir;
    constexpr double rate = 44100.0;
    const auto entry = fixtures::writeSingleLayerSet (
        dir.get(), "set",
        { fixtures::sineWave (220.0, 1.0, rate, 0.5f, 2), fixtures::sineWave (330.0, 1.0, rate, 0.5f, 2) }, { 57, 64 },
        rate, {}, 2, 16);
    const auto midi = dir / "note.mid";
    ASSERT_TRUE (fixtures::writeNoteMidi (midi, 60, 480.0));

    // Both runs write out.wav, so the file measured at the end is the one from the paced run.
    const auto render = [&] (bool realtime)
    {
        juce::StringArray args { "--mapping", (dir / "set.kmap").getFullPathName(),
                                 "--midi",    midi.getFullPathName(),
                                 "--out",     (dir / "out.wav").getFullPathName(),
                                 "--storage", "disk",
                                 "--tail",    "1" };
        if (realtime)
            args.add ("--realtime");
        return kitprocess::runProgram (QUELLIN_RENDER, args);
    };

    const auto offline = render (false);
    EXPECT_EQ (offline.exitCode, 0) << offline.err;
    EXPECT_FALSE (offline.out.contains ("real time:")) << offline.out;

    const auto paced = render (true);
    EXPECT_EQ (paced.exitCode, 0) << paced.err;
    EXPECT_TRUE (paced.out.contains ("played from disk:")) << paced.out;
    // Empty when the phrase is missing, so the checks below fail then as well.
    const auto report = paced.out.fromFirstOccurrenceOf ("real time: ", false, false);
    EXPECT_TRUE (report.containsWholeWord ("frames") && report.contains ("late, disk thread ")
                 && report.contains (" s of CPU") && report.contains ("worst block "))
        << paced.out;

    // Each block waits until it is due: the render lasts at least the performance and its tail.
    const auto written = juce::File (dir / "out.wav");
    juce::WavAudioFormat wav;
    // The reader takes over the released stream; true has the stream deleted if no reader can be
    // made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (written.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    const auto seconds = (double) reader->lengthInSamples / reader->sampleRate;
    // Keeps the next check from passing on an empty file, where the bound would be 0.
    EXPECT_GT (seconds, 1.0);
    // Only a lower bound, as process start and a slow machine can only add time. If the render
    // holds 1.5 s, the run must take at least 1.47 s; the 2 % is slack for timing.
    EXPECT_GE (paced.seconds, seconds * 0.98);
}
} // namespace
