#pragma once

#include "SampleSetWriter.h"

/** The bundled demo sample set: a simple synthesised piano. */
namespace kit
{
constexpr const char* demoBaseName = "Quellin Demo Piano";

/** Writes the demo set into the folder; the same seed always gives the same audio. A set of that
    name already there is replaced (in one step, as writeSampleSet does) only with `replace`. */
bool writeDemoSet (const juce::File& folder, juce::uint32 seed, juce::String& error, bool replace = true);
} // namespace kit
