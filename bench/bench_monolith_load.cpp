// Loading the demo monolith through the instrument's loader, against decoding the same FLAC with
// the framework's reader alone, measured in the same run.
#include "BenchSupport.h"
#include "loading/DecodedMonolith.h"
#include "kit/DemoPiano.h"

#include <cstdio>

namespace
{
// The set is written when the first call initialises the static; later calls only return the
// stored path.
juce::File demoFolder()
{
    static const juce::File folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quellin-bench-demo");
        juce::String error;
        kit::writeDemoSet (f, 1, error);
        return f;
    }();
    return folder;
}

juce::File demoMonolith() { return demoFolder().getChildFile (juce::String (kit::demoBaseName) + ".flac"); }

void loadMonolith (benchmark::State& state)
{
    for (auto _ : state)
    {
        // The handle is dropped at the end of each pass, and DoNotOptimize stops the compiler from
        // discarding a result nobody reads.
        auto monolith = decodeMonolith (demoMonolith(), {});
        benchmark::DoNotOptimize (monolith.get());
    }
}

void readerAlone (benchmark::State& state)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // Kept outside the loop so that setSize allocates on the first pass only; later passes ask for
    // the same size and reuse the memory.
    juce::AudioBuffer<float> buffer;
    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (demoMonolith()));
        buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}

BENCHMARK (loadMonolith)->Unit (benchmark::kMillisecond);
BENCHMARK (readerAlone)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    // Must follow the last benchmark: after this, demoFolder() would still return the path but not
    // write the set again.
    demoFolder().deleteRecursively();

    // The names must match the registered functions, since get() returns 0 for an unknown one,
    // which the division below guards against. Times are in nanoseconds: 30,000,000 against
    // 25,000,000 prints 30.00 ms and 1.20x.
    const auto ours = reporter.get ("loadMonolith"), plain = reporter.get ("readerAlone");
    std::printf ("summary: demo monolith load %.2f ms, %.2fx decoding with the reader alone (aim: within 1.25x)\n", ours / 1e6,
                 plain > 0 ? ours / plain : 0.0);
    return 0;
}
