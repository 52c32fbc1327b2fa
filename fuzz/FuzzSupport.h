#pragma once

#include "kit/SampleSetWriter.h"

#include <cstddef>
#include <cstdint>

/** What the harnesses and their seed writer share: a scratch home for the configuration object,
    and one small sample set whose monolith the mapping harness points at. */
namespace fuzzing
{
constexpr const char* setName = "small";

/** A fresh folder for this process; the configuration object's base folders point into it. */
juce::File scratchHome();

/** Writes "small.flac" and "small.kmap" (two layers, a few sampler points) into the folder. */
bool writeSmallSet (const juce::File& folder);

/** The bytes as a file in the scratch home, replaced on every call. */
juce::File inputFile (const uint8_t* data, size_t size, const char* name);

/** Imports the bytes, as a source file called `name`, into a set; traps unless the import either
    wrote the set or failed with a reason and left its output folder empty. */
void importEndsCleanly (const uint8_t* data, size_t size, const char* name);
} // namespace fuzzing
