// A host's saved state, restored into a running instance (and saved again).
#include "FuzzSupport.h"
#include "plugin/Sampler1AudioProcessor.h"

namespace
{
juce::ScopedJuceInitialiser_GUI* framework = nullptr;
Sampler1AudioProcessor* instance = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    const auto home = fuzzing::scratchHome();
    // Both live until the process ends: torn down by exit handlers, the framework's shutdown
    // would run after its own statics are gone.
    framework = new juce::ScopedJuceInitialiser_GUI();
    fuzzing::writeSmallSet (home.getChildFile ("programs/corvane/quellin/samples"));
    instance = new Sampler1AudioProcessor();
    instance->prepareToPlay (44100.0, 256);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    instance->setStateInformation (data, (int) size);
    instance->flushAttachmentUpdates();

    // A state may start a load: let its pass end inside this input, so the leak check after it
    // never sees the loader thread half-way through an allocation.
    instance->synth.waitForLoader (2000);

    // Whatever the state held, every parameter reads within its range and a chord renders finite.
    for (auto* parameter : instance->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto& range = ranged->getNormalisableRange();
            const auto value = ranged->convertFrom0to1 (ranged->getValue());
            if (! (value >= range.start && value <= range.end))
                __builtin_trap();
        }

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (const int note : { 45, 57, 69 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);
    instance->processBlock (buffer, midi);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                __builtin_trap();
    instance->synth.allNotesOff (0, false);

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    return 0;
}
