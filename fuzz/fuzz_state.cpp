// A host's saved state, restored into a running instance (and saved again).
#include "FuzzSupport.h"
#include "core/Sampler1AudioProcessor.h"

namespace
{
Sampler1AudioProcessor* instance = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    const auto home = fuzzing::scratchHome();
    static juce::ScopedJuceInitialiser_GUI framework;
    fuzzing::writeSmallSet (home.getChildFile ("programs/corvane/quellin/samples"));
    static Sampler1AudioProcessor processor;
    processor.prepareToPlay (44100.0, 256);
    instance = &processor;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    instance->setStateInformation (data, (int) size);
    instance->flushAttachmentUpdates();

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    return 0;
}
