// A mapping file beside a small monolith: read, loaded into a synthesizer and played.
#include "FuzzSupport.h"
#include "engine/PointSynthesizer.h"
#include "model/MicrophonePairs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
PointSynthesizer* synth = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::writeSmallSet (fuzzing::scratchHome().getChildFile ("work"));
    static PointSynthesizer instance;
    instance.setCurrentPlaybackSampleRate (44100.0);
    synth = &instance;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = fuzzing::inputFile (data, size, "input.kmap");
    const auto entry = readMappingFile (file, file.getParentDirectory());

    // The microphone pairs kept name distinct channels of the recordings, each in one pair.
    for (const int channels : { 0, 1, 2, 8 })
    {
        juce::StringArray problems;
        std::vector<bool> used ((size_t) channels, false);
        for (const auto& pair : MicrophonePairs::read (entry.mapping, channels, &problems))
        {
            const auto within = [channels] (int ch) { return ch >= 0 && ch < channels; };
            if (pair.name.trim().isEmpty() || ! within (pair.left) || ! within (pair.right) || pair.left == pair.right
                || used[(size_t) pair.left] || used[(size_t) pair.right])
                std::abort();
            used[(size_t) pair.left] = used[(size_t) pair.right] = true;
        }
        for (const auto& problem : problems)
            if (problem.isEmpty())
                std::abort();
    }

    synth->loadMapping (entry);

    // The small monolith loads in milliseconds; the wait stays below the per-input timeout.
    for (int waited = 0; synth->getLoadingProgress() < 1.0f && waited < 2000; ++waited)
        juce::Thread::sleep (1);

    // Keys low to high, soft to loud, under the sustain, sostenuto and soft pedals and a bent
    // wheel, then released: every stage of every point the search finds. The output must stay
    // finite whatever the mapping holds.
    constexpr int blockSize = 256;
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi[6];
    midi[0].addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi[0].addEvent (juce::MidiMessage::noteOn (1, 21, (juce::uint8) 1), 10);
    midi[0].addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 20);
    midi[0].addEvent (juce::MidiMessage::noteOn (1, 108, (juce::uint8) 127), 40);
    midi[1].addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    midi[1].addEvent (juce::MidiMessage::controllerEvent (1, 66, 127), 10);
    midi[1].addEvent (juce::MidiMessage::controllerEvent (1, 67, 127), 20);
    midi[1].addEvent (juce::MidiMessage::pitchWheel (1, 16383), 30);
    midi[1].addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 64), 40);
    midi[2].addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 0);
    midi[2].addEvent (juce::MidiMessage::noteOff (1, 21), 10);
    midi[2].addEvent (juce::MidiMessage::noteOff (1, 108), 20);
    midi[2].addEvent (juce::MidiMessage::noteOff (1, 72), 30);
    midi[3].addEvent (juce::MidiMessage::controllerEvent (1, 66, 0), 0);
    midi[3].addEvent (juce::MidiMessage::controllerEvent (1, 67, 0), 10);
    midi[3].addEvent (juce::MidiMessage::pitchWheel (1, 8192), 20);

    for (auto& events : midi)
    {
        block.clear();
        synth->renderNextBlock (block, events, 0, blockSize);

        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (block.getSample (ch, i)))
                {
                    std::fprintf (stderr, "non-finite sample %g at frame %d of channel %d\n",
                                  (double) block.getSample (ch, i), i, ch);
                    std::abort();
                }
    }
    return 0;
}
