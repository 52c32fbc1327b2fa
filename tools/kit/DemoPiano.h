#pragma once

#include "SampleSetWriter.h"

/** The bundled demo sample set: a simple synthesised piano. */
namespace kit
{
constexpr const char* demoBaseName = "Quellin Demo Piano";

/** Writes the demo set into the folder; the same seed always gives the same files. */
bool writeDemoSet (const juce::File& folder, juce::uint32 seed, juce::String& error);
} // namespace kit
