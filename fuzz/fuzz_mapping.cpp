// A mapping file beside a small monolith: read, loaded into a synthesizer and played.
#include "FuzzSupport.h"
#include "engine/PointSynthesizer.h"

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
    synth->loadMapping (readMappingFile (file, file.getParentDirectory()));

    // The small monolith loads in milliseconds; the wait stays below the per-input timeout.
    for (int waited = 0; synth->getLoadingProgress() < 1.0f && waited < 2000; ++waited)
        juce::Thread::sleep (1);

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 300);
    for (int i = 0; i < 4; ++i)
    {
        block.clear();
        synth->renderNextBlock (block, midi, 0, block.getNumSamples());
        midi.clear();
    }
    return 0;
}
