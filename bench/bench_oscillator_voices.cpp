// Cost of rendering 64 sounding oscillator voices, per voice per output sample.
#include "BenchSupport.h"
#include "engine/PointSynthesizer.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{
// Builds the mapping in memory, nested as root, layer, sounds, sound, point, so the benchmark
// needs no files. Its single point has to serve every note played below.
juce::ValueTree sineMapping()
{
    juce::ValueTree sound ("sound");
    sound.setProperty ("type", "basic-synth", nullptr);
    sound.setProperty ("shouldRepitch", true, nullptr);
    sound.setProperty ("gain", 1.0, nullptr);
    sound.setProperty ("sustain", 1.0, nullptr);
    juce::ValueTree point ("point");
    point.setProperty ("noteVel", "60|100", nullptr);
    sound.appendChild (point, nullptr);

    juce::ValueTree sounds ("sounds");
    sounds.appendChild (sound, nullptr);
    juce::ValueTree layer ("layer");
    layer.setProperty ("layername", "notes", nullptr);
    layer.appendChild (sounds, nullptr);
    juce::ValueTree root ("mapping");
    root.appendChild (layer, nullptr);
    return root;
}

void renderSixtyFourOscillators (benchmark::State& state)
{
    constexpr int blockSize = 512, voices = 64;
    PointSynthesizer synth;
    synth.setCurrentPlaybackSampleRate (48000.0);
    synth.loadMapping ({ sineMapping(), {} });
    // Loading may still be under way when loadMapping returns, so poll until it is complete before
    // sending notes.
    while (synth.getLoadingProgress() < 1.0f)
        juce::Thread::sleep (1);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    // One note per voice, 30 to 93, all starting at frame 0 and never released. The block that
    // starts them is rendered before the timed loop, which keeps note starts out of the figure.
    for (int i = 0; i < voices; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 30 + i, (juce::uint8) 100), 0);
    synth.renderNextBlock (block, midi, 0, blockSize);
    // Without this, each timed block would send the 64 note-ons again.
    midi.clear();

    for (auto _ : state)
    {
        block.clear();
        synth.renderNextBlock (block, midi, 0, blockSize);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    // An item is one voice for one output frame, both channels together: 512 * 64 = 32768 per
    // iteration.
    const auto samples = (double) state.iterations() * blockSize * voices;
    state.SetItemsProcessed ((int64_t) samples);
}
BENCHMARK (renderSixtyFourOscillators)->Unit (benchmark::kMicrosecond);

} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    // The recorded time covers a whole block, so the divisor must stay equal to voices * blockSize
    // in the benchmark: 163840 ns would print 5.00.
    std::printf ("summary: 64 oscillator voices cost %.2f ns per voice per output sample\n",
                 reporter.get ("renderSixtyFourOscillators") / (64.0 * 512.0));
    return 0;
}
