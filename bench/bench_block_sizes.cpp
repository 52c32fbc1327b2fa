// What a host's block length costs: processBlock instructions per output frame of the same dense
// pedalled passage of the demo piano, rendered in blocks of 512, 128, 64, 32 and 16 frames (events
// at the same frames in every case). Counted by callgrind: run natively, the program runs itself
// again under valgrind and reads one dump per block length. Aim: 32-frame blocks at most 1.1
// times, 16-frame blocks at most 1.25 times the cost per frame of 512-frame blocks.
#include "CallgrindSupport.h"
#include "plugin/Sampler1AudioProcessor.h"
#include "kit/DemoPiano.h"
#include "loading/MappingFile.h"

#include <cstring>
#include <valgrind/callgrind.h>
#include <valgrind/valgrind.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int passageFrames = (int) (4.0 * rate);
constexpr int blockLengths[] = { 512, 128, 64, 32, 16 };

/** Under the sustain pedal, a five-note chord every 0.2 s, each key released after 0.15 s: the
    pedal keeps them all sounding, some 40 players and more. */
juce::MidiBuffer passageEvents()
{
    static const int chords[][5] = { { 36, 48, 55, 60, 64 }, { 33, 45, 52, 57, 60 }, { 29, 41, 48, 53, 57 },
                                     { 31, 43, 50, 55, 59 }, { 36, 48, 52, 55, 60 }, { 24, 36, 43, 48, 52 } };
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);

    for (int c = 0; c < 18; ++c)
    {
        const int on = (int) (c * 0.2 * rate) + 1, off = on + (int) (0.15 * rate);
        for (const int note : chords[c % 6])
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, note + 12 * (c / 6 % 2), (juce::uint8) (70 + c)), on);
            midi.addEvent (juce::MidiMessage::noteOff (1, note + 12 * (c / 6 % 2)), off);
        }
    }
    return midi;
}

int soundingPlayers (const PointSynthesizer& synth)
{
    int count = 0;
    for (int v = 0; v < synth.getNumVoices(); ++v)
        for (auto& player : synth.getPointVoice (v)->getPlayers())
            count += player->isStarted && ! player->isFinished ? 1 : 0;
    return count;
}

/** Renders the passage in blocks of `blockLength` through the processor, counting only its
    processBlock calls; prints the average number of sounding players and the output's peak. */
void renderPassage (const MappingEntry& set, int blockLength)
{
    Sampler1AudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, rate, blockLength);
    processor.prepareToPlay (rate, blockLength);
    processor.loadSampleSet (set);
    processor.synth.waitForLoader (-1);

    const auto events = passageEvents();
    juce::AudioBuffer<float> block (2, blockLength);
    juce::MidiBuffer midi;
    long long players = 0;
    float peak = 0.0f;

    for (int start = 0; start < passageFrames; start += blockLength)
    {
        midi.clear();
        midi.addEvents (events, start, blockLength, -start);
        block.clear();

        CALLGRIND_TOGGLE_COLLECT;
        processor.processBlock (block, midi);
        CALLGRIND_TOGGLE_COLLECT;

        players += soundingPlayers (processor.synth);
        peak = juce::jmax (peak, block.getMagnitude (0, blockLength));
    }

    std::printf ("block %d: %.1f players sounding on average, peak %.3f\n", blockLength,
                 (double) players * blockLength / passageFrames, (double) peak);
}

int measure (const juce::File& folder)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const auto set = readMappingFile (folder.getChildFile (juce::String (kit::demoBaseName) + ".kmap"), folder);
    if (set.isEmpty())
    {
        std::fprintf (stderr, "the demo set did not read\n");
        return 1;
    }

    CALLGRIND_START_INSTRUMENTATION;
    for (const int length : blockLengths)
    {
        renderPassage (set, length);
        CALLGRIND_DUMP_STATS_AT (("block-" + juce::String (length)).toRawUTF8());
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    return 0;
}

int runUnderCallgrind (const juce::File& folder)
{
    juce::File dumps;
    const auto output = callgrind::runChild (folder, dumps);
    if (output.isEmpty())
        return 1;

    const auto perFrame = [&] (int length)
    { return callgrind::instructionsOf (dumps, "block-" + juce::String (length)) / passageFrames; };
    const auto reference = perFrame (512);
    if (reference <= 0.0)
    {
        std::fprintf (stderr, "no callgrind figures\n");
        return 1;
    }

    for (const int length : blockLengths)
        std::printf ("block %3d: %.0f instructions per output frame, %.3f x the 512-frame cost\n", length, perFrame (length),
                     perFrame (length) / reference);
    std::printf ("block cost: 32 frames %.3f x, 16 frames %.3f x the 512-frame cost per frame (aim <= 1.1, <= 1.25)\n",
                 perFrame (32) / reference, perFrame (16) / reference);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (RUNNING_ON_VALGRIND)
        return argc > 2 && std::strcmp (argv[1], "--child") == 0 ? measure (juce::File (argv[2])) : 1;

    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quellin-block-bench", "");
    juce::String error;
    if (! folder.createDirectory() || ! kit::writeDemoSet (folder, 1, error))
    {
        std::fprintf (stderr, "could not write the demo set: %s\n", error.toRawUTF8());
        return 1;
    }

    // The processor reads its configuration: keep it away from the user's.
    setenv ("QUELLIN_USER_DATA_DIR", folder.getChildFile ("user").getFullPathName().toRawUTF8(), 1);
    setenv ("QUELLIN_PROGRAMS_DIR", folder.getChildFile ("programs").getFullPathName().toRawUTF8(), 1);

    const int result = argc > 1 && std::strcmp (argv[1], "--native") == 0 ? measure (folder)
                                                                          : runUnderCallgrind (folder);
    folder.deleteRecursively();
    return result;
}
