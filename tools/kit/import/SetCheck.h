#pragma once

#include "SourceInstrument.h"

/** Finds problems in a sample set before a player hears them. */
namespace kit::import
{
/** One line per problem: missing files, empty slices or slices past the monolith's end, loops too
    short or outside their slice, silent samples, keys in the set's range whose search finds no
    playable recording within an octave, and velocities far from every point of a key. */
juce::StringArray checkSet (const juce::File& mappingFile, const ProgressCallback& progress = {});
} // namespace kit::import
