// What sympathetic resonance costs: instructions per output frame of the strings, against those
// of one sample voice, measured in the same run. One looping stereo note is held; rendered with
// resonance off, with it on and the pedal up (only the held key's damper lifted: its string
// rings from all but its own note, taken apart as the voice renders, here nothing), and with
// the pedal down (all 88 strings lifted and ringing).
// Counted by callgrind: run natively, the program runs itself again under valgrind and reads one
// dump per case. Aim: the strings with the pedal down cost at most as much as 30 sample voices.
#include "CallgrindSupport.h"
#include "engine/PointSynthesizer.h"
#include "kit/SampleSetWriter.h"

#include <valgrind/callgrind.h>
#include <valgrind/valgrind.h>

#include <cstring>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int measuredFrames = (int) (2.0 * rate);

struct Case
{
    const char* name;
    bool note, pedal;
    float resonance;
};

constexpr Case cases[] = {
    { "empty", false, false, 0.0f },
    { "voice", true, false, 0.0f },
    { "voice-resonance-pedal-up", true, false, 1.0f },
    { "voice-resonance-pedal-down", true, true, 1.0f },
};

void writeSet (const juce::File& folder)
{
    kit::MonolithBuilder monolith (2, rate);
    juce::AudioBuffer<float> tone (2, (int) rate);
    for (int i = 0; i < tone.getNumSamples(); ++i)
    {
        const auto phase = juce::MathConstants<double>::twoPi * 261.6256 * i / rate;
        tone.setSample (0, i, (float) std::sin (phase) * 0.3f);
        tone.setSample (1, i, (float) std::sin (phase + 0.5) * 0.3f);
    }
    const auto sound = kit::monolithSampler (monolith.append (tone), rate, 60, 100,
                                             { { Ids::loopStart, 0.2 }, { Ids::loopEnd, 0.8 }, { Ids::loopCrossfadeSeconds, 0.05 },
                                               { Ids::loopMode, 1 } });
    juce::String error;
    kit::writeSampleSet (folder, "bench", kit::mappingNode ({ kit::layerNode ("notes", "Note On", { sound }) }), monolith, error);
}

/** Renders the case for a second unmeasured (the strings fill), then counts two seconds. */
void render (const juce::File& folder, const Case& c)
{
    PointSynthesizer synth;
    synth.setCurrentPlaybackSampleRate (rate);
    synth.loadMapping (readMappingFile (folder.getChildFile ("bench.kmap"), folder));
    synth.waitForLoader (-1);
    synth.settings.settings.setProperty (Ids::resonance, c.resonance, nullptr);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi, none;
    if (c.pedal)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    if (c.note)
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 1);

    for (int start = 0; start < (int) rate; start += blockSize)
    {
        block.clear();
        synth.renderNextBlock (block, start == 0 ? midi : none, 0, blockSize);
    }

    for (int start = 0; start < measuredFrames; start += blockSize)
    {
        block.clear();
        CALLGRIND_TOGGLE_COLLECT;
        synth.renderNextBlock (block, none, 0, blockSize);
        CALLGRIND_TOGGLE_COLLECT;
    }

    std::printf ("%s: %d strings ringing, peak %.3f\n", c.name, synth.strings.activeStrings(), (double) block.getMagnitude (0, blockSize));
}

int measure (const juce::File& folder)
{
    juce::ScopedJuceInitialiser_GUI framework;
    CALLGRIND_START_INSTRUMENTATION;
    for (const auto& c : cases)
    {
        render (folder, c);
        CALLGRIND_DUMP_STATS_AT (c.name);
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

    const auto perFrame = [&] (const char* name) { return callgrind::instructionsOf (dumps, name) / measuredFrames; };
    const auto empty = perFrame ("empty"), voice = perFrame ("voice") - empty;
    if (empty < 0.0 || voice <= 0.0)
    {
        std::fprintf (stderr, "no callgrind figures\n");
        return 1;
    }

    const auto pedalUp = perFrame ("voice-resonance-pedal-up") - perFrame ("voice");
    const auto pedalDown = perFrame ("voice-resonance-pedal-down") - perFrame ("voice");
    std::printf ("one sample voice: %.0f instructions per output frame\n", voice);
    std::printf ("resonance, pedal up: %.0f instructions per output frame, %.2f x one sample voice\n", pedalUp, pedalUp / voice);
    std::printf ("resonance, pedal down (88 strings): %.0f instructions per output frame, %.2f x one sample voice (aim <= 30)\n",
                 pedalDown, pedalDown / voice);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (RUNNING_ON_VALGRIND)
        return argc > 2 && std::strcmp (argv[1], "--child") == 0 ? measure (juce::File (argv[2])) : 1;

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quellin-resonance-bench", "");
    if (! folder.createDirectory())
        return 1;
    writeSet (folder);

    const int result = argc > 1 && std::strcmp (argv[1], "--native") == 0 ? measure (folder) : runUnderCallgrind (folder);
    folder.deleteRecursively();
    return result;
}
