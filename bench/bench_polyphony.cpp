// What more voices cost: the processor's CPU time for one dense pedalled passage (fast arpeggios
// over five octaves, the pedal down throughout, far more notes ringing than 64 voices hold) with
// polyphony 256 against 64, and for a passage that never fills 64 voices (the cost of voices
// that are built but silent; aim: 1.0). Each case renders several times, alternating, and keeps
// its fastest run. `bench_polyphony [SET.kmap]` measures any set (an imported grand, say); without
// one it writes the demo piano into the temporary folder.
#include "plugin/Sampler1AudioProcessor.h"
#include "kit/DemoPiano.h"
#include "loading/MappingFile.h"

#include <algorithm>
#include <ctime>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockLength = 256;
constexpr int passageFrames = (int) (8.0 * rate);
constexpr int rounds = 5;

/** Under the pedal, a note every 25 ms up and down C2-C7 in broken chords, each key held 20 ms. */
juce::MidiBuffer densePassage()
{
    static const int shape[] = { 0, 4, 7, 12, 16, 19, 24, 28, 31, 36, 40, 43, 48, 52, 55, 60 };
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    const int step = (int) (0.025 * rate), held = (int) (0.02 * rate);
    for (int i = 0, frame = 1; frame + held < passageFrames - (int) rate; ++i, frame += step)
    {
        const int index = i % 30 < 16 ? i % 30 : 30 - i % 30; // up the shape, then down
        const int note = 36 + (i / 30) % 5 + shape[index];
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) (60 + (i * 7) % 60)), frame);
        midi.addEvent (juce::MidiMessage::noteOff (1, note), frame + held);
    }
    return midi;
}

/** Five-note chords every 0.4 s, each released after 0.3 s, without the pedal: never 64 notes. */
juce::MidiBuffer lightPassage()
{
    juce::MidiBuffer midi;
    for (int c = 0; c < 18; ++c)
    {
        const int on = (int) (c * 0.4 * rate) + 1, off = on + (int) (0.3 * rate);
        for (const int note : { 48, 55, 60, 64, 67 })
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, note + c % 5, (juce::uint8) 90), on);
            midi.addEvent (juce::MidiMessage::noteOff (1, note + c % 5), off);
        }
    }
    return midi;
}

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

struct Run
{
    double seconds = 0.0;
    double voices = 0.0; // note voices sounding, on average over the blocks
};

/** Renders the passage through the processor at the polyphony; only processBlock is timed. */
Run render (Sampler1AudioProcessor& processor, const juce::MidiBuffer& events, int polyphony)
{
    auto* parameter = processor.parameters.getParameter ("polyphony");
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) polyphony));
    processor.synth.allNotesOff (0, false);

    juce::AudioBuffer<float> block (2, blockLength);
    juce::MidiBuffer silence, midi;
    for (int i = 0; i < 40; ++i) // the previous round's notes fade out
        processor.processBlock (block, silence);

    Run run;
    long long voiceBlocks = 0;
    for (int start = 0; start < passageFrames; start += blockLength)
    {
        midi.clear();
        midi.addEvents (events, start, blockLength, -start);
        block.clear();

        const auto before = threadSeconds();
        processor.processBlock (block, midi);
        run.seconds += threadSeconds() - before;

        for (int v = PointSynthesizer::numPedalVoices; v < processor.synth.getNumVoices(); ++v)
            voiceBlocks += processor.synth.getVoice (v)->isVoiceActive() ? 1 : 0;
    }
    run.voices = (double) voiceBlocks * blockLength / passageFrames;
    return run;
}

/** The fastest of several runs at each polyphony, alternating so that both see the same machine. */
std::pair<Run, Run> compare (Sampler1AudioProcessor& processor, const juce::MidiBuffer& events)
{
    Run few { 1.0e30 }, many { 1.0e30 };
    for (int r = 0; r < rounds; ++r)
    {
        const auto a = render (processor, events, 64);
        const auto b = render (processor, events, 256);
        few = a.seconds < few.seconds ? a : few;
        many = b.seconds < many.seconds ? b : many;
    }
    return { few, many };
}

int measure (const juce::File& mappingFile)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const auto set = readMappingFile (mappingFile, mappingFile.getParentDirectory());
    if (set.isEmpty())
    {
        std::fprintf (stderr, "%s did not read\n", mappingFile.getFullPathName().toRawUTF8());
        return 1;
    }

    Sampler1AudioProcessor processor;
    processor.setNonRealtime (true); // a streamed set's notes wait for their frames: each run hears the same
    processor.setPlayConfigDetails (0, 2, rate, blockLength);
    processor.prepareToPlay (rate, blockLength);
    processor.loadSampleSet (set);
    processor.synth.waitForLoader (-1);
    if (const auto problem = processor.synth.getLoadProblem(); problem.isNotEmpty())
    {
        std::fprintf (stderr, "%s\n", problem.toRawUTF8());
        return 1;
    }

    const double audio = passageFrames / rate;
    const auto report = [audio] (const char* what, const std::pair<Run, Run>& r)
    {
        std::printf ("%s: 64 voices %.1f sounding, %.3f s CPU (%.1f%% of real time); 256 voices %.1f sounding, %.3f s "
                     "(%.1f%%): %.2f x\n",
                     what, r.first.voices, r.first.seconds, 100.0 * r.first.seconds / audio, r.second.voices,
                     r.second.seconds, 100.0 * r.second.seconds / audio, r.second.seconds / r.first.seconds);
    };

    const auto dense = compare (processor, densePassage());
    report ("dense pedalled passage", dense);
    const auto light = compare (processor, lightPassage());
    report ("passage within 64 voices", light);

    std::printf ("polyphony 256 against 64: %.2f x the CPU on the dense passage (%.2f x the voices), %.3f x where 64 "
                 "suffice (aim 1.0)\n",
                 dense.second.seconds / dense.first.seconds, dense.second.voices / dense.first.voices,
                 light.second.seconds / light.first.seconds);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("quellin-polyphony-bench", "");
    if (! folder.createDirectory())
        return 1;

    // The processor reads its configuration: keep it away from the user's.
    setenv ("QUELLIN_USER_DATA_DIR", folder.getChildFile ("user").getFullPathName().toRawUTF8(), 1);
    setenv ("QUELLIN_PROGRAMS_DIR", folder.getChildFile ("programs").getFullPathName().toRawUTF8(), 1);

    int result = 1;
    if (argc > 1)
        result = measure (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    else if (juce::String error; kit::writeDemoSet (folder, 1, error))
        result = measure (folder.getChildFile (juce::String (kit::demoBaseName) + ".kmap"));
    else
        std::fprintf (stderr, "could not write the demo set: %s\n", error.toRawUTF8());

    folder.deleteRecursively();
    return result;
}
