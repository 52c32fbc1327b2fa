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

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    return 0;
}
