// Rendering 64 voices of looping stereo samples, against a plain linear-interpolation mix loop
// over the same buffers, measured in the same run.
#include "BenchSupport.h"
#include "engine/PointSynthesizer.h"
#include "kit/SampleSetWriter.h"
#include "model/SamplerSoundPoint.h"

#include <cstdio>

namespace
{
constexpr int blockSize = 512, numVoices = 64;
constexpr double rate = 48000.0;

// Holds what both benchmarks share: a set written to disk, a synth that has loaded it and 64 notes
// already started. No note-off is sent, so the voices stay held on their loops while later blocks
// pass an empty MIDI buffer.
struct Rig
{
    Rig()
    {
        kit::MonolithBuilder monolith (2, rate);
        std::vector<juce::ValueTree> sounds;
        // A root every four keys gives 16 recordings, roots 24 to 84, for 64 notes to share. Root
        // 69 sounds at 440 Hz, root 24 at about 32.7 Hz.
        for (int root = 24; root < 24 + numVoices; root += 4)
        {
            juce::AudioBuffer<float> tone (2, (int) rate);
            for (int i = 0; i < tone.getNumSamples(); ++i)
            {
                const auto phase = juce::MathConstants<double>::twoPi * 440.0 * std::pow (2.0, (root - 69) / 12.0) * i
                                   / rate;
                tone.setSample (0, i, (float) std::sin (phase) * 0.3f);
                tone.setSample (1, i, (float) std::sin (phase + 0.5) * 0.3f);
            }
            sounds.push_back (kit::monolithSampler (monolith.append (tone), rate, root, 100,
                                                    { { Ids::loopStart, 0.2 },
                                                      { Ids::loopEnd, 0.8 },
                                                      { Ids::loopCrossfadeSeconds, 0.05 },
                                                      { Ids::loopMode, 1 } }));
        }

        juce::String error;
        kit::writeSampleSet (folder, "bench", kit::mappingNode ({ kit::layerNode ("notes", "Note On", sounds) }),
                             monolith, error);
        synth.setCurrentPlaybackSampleRate (rate);
        synth.loadMapping (readMappingFile (folder.getChildFile ("bench.kmap"), folder));
        // Loading can still be under way when loadMapping returns, so the notes wait until
        // progress reaches 1.
        while (synth.getLoadingProgress() < 1.0f)
            juce::Thread::sleep (1);

        juce::MidiBuffer midi;
        for (int i = 0; i < numVoices; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, 30 + i, (juce::uint8) 100), 0);
        // This block takes the note-ons, which keeps the cost of starting voices out of the timed
        // loops.
        synth.renderNextBlock (block, midi, 0, blockSize);
    }

    ~Rig() { folder.deleteRecursively(); }

    juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quellin-bench", "");
    PointSynthesizer synth;
    juce::AudioBuffer<float> block { 2, blockSize };
};

Rig& rig()
{
    // Built on the first call and kept until exit. The library may call a benchmark function
    // several times to settle on an iteration count, and each call finds the same loaded synth.
    static Rig r;
    return r;
}

void instrumentVoices (benchmark::State& state)
{
    auto& r = rig();
    juce::MidiBuffer none;
    for (auto _ : state)
    {
        r.block.clear();
        r.synth.renderNextBlock (r.block, none, 0, blockSize);
        benchmark::DoNotOptimize (r.block.getReadPointer (0));
    }
}

/** The floor: per voice, two interpolated reads, a gain and a loop wrap; nothing else. */
void plainMixLoop (benchmark::State& state)
{
    auto& r = rig();
    struct Voice
    {
        const float* left;
        const float* right;
        double position, ratio, loopStart, loopEnd;
    };

    // The floor reads floats, whatever width the set holds its frames at.
    std::vector<Voice> voices;
    // Held by pointer, so the read pointers kept in voices stay valid while this vector grows.
    std::vector<std::unique_ptr<juce::AudioBuffer<float>>> copies;
    auto* layer = r.synth.layers[0].get();
    for (int i = 0; i < numVoices; ++i)
    {
        // With 16 points, voices 0, 16, 32 and 48 play the same recording, each from its own copy.
        auto* point = dynamic_cast<SamplerSoundPoint*> (layer->points[i % layer->points.size()].get());
        const auto& frames = point->sample->frames;
        auto& b = *copies.emplace_back (std::make_unique<juce::AudioBuffer<float>> (2, frames.getNumSamples()));
        for (int ch = 0; ch < 2; ++ch)
            frames.copyTo (b, juce::jmin (ch, frames.getNumChannels() - 1), ch, 0, frames.getNumSamples());
        // Ratios run from 1.0 to 1.189 for voice 63, so most reads fall between frames. The loop
        // repeats Rig's 0.2 s and 0.8 s as frames 9600 and 38400; change both places together.
        voices.push_back (
            { b.getReadPointer (0), b.getReadPointer (1), 100.0, 1.0 + i * 0.003, 0.2 * rate, 0.8 * rate });
    }

    for (auto _ : state)
    {
        r.block.clear();
        float* outL = r.block.getWritePointer (0);
        float* outR = r.block.getWritePointer (1);
        for (auto& v : voices)
        {
            for (int s = 0; s < blockSize; ++s)
            {
                const int i = (int) v.position;
                const float f = (float) (v.position - i);
                outL[s] += 0.5f * (v.left[i] + f * (v.left[i + 1] - v.left[i]));
                outR[s] += 0.5f * (v.right[i] + f * (v.right[i + 1] - v.right[i]));
                v.position += v.ratio;
                // Subtracting the loop length keeps the fraction: 38400.5 becomes 9600.5. A step
                // is far shorter than the loop, so one subtraction is enough, and the read at i +
                // 1 goes no further than frame 38401.
                if (v.position > v.loopEnd)
                    v.position -= v.loopEnd - v.loopStart;
            }
        }
        benchmark::DoNotOptimize (outL);
    }
}

// main looks the results up by these function names, so renaming a benchmark means changing the
// string there too.
BENCHMARK (instrumentVoices)->Unit (benchmark::kMicrosecond);
BENCHMARK (plainMixLoop)->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    const auto instrument = reporter.get ("instrumentVoices");
    const auto plain = reporter.get ("plainMixLoop");
    // One iteration covers 64 x 512 = 32768 voice samples.
    const auto perVoiceSample = instrument / (numVoices * blockSize);
    std::printf ("summary: 64 looping stereo sample voices: %.2f ns per voice per sample, %.2fx the plain mix loop "
                 "(aim: within 2x)\n",
                 perVoiceSample, plain > 0 ? instrument / plain : 0.0);
    // Exceeding the aim does not change the exit code; only the printed ratio shows it.
    return 0;
}
