#pragma once

#include "core/InstrumentProcessor.h"

/** The plug-in: the instrument with its editor. What the wrappers, the tools and the tests make;
    the editor sees only the instrument. Threads as InstrumentProcessor's. */
class Sampler1AudioProcessor : public InstrumentProcessor
{
public:
    juce::AudioProcessorEditor* createEditor() override;
};
