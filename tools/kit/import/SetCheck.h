#pragma once

#include "SourceInstrument.h"

/** Finds problems in a sample set before a player hears them. */
namespace kit::import
{
/** One line per problem: missing files, a monolith whose header is refused or claims another
    length than it decodes to, frames that do not decode, empty slices or slices past the
    monolith's end, loops too short or outside their slice, silent samples, keys in the set's range
    whose search finds no playable recording within an octave, and velocities far from every point
    of a key. The monolith is decoded whole, once. */
juce::StringArray checkSet (const juce::File& mappingFile, const ProgressCallback& progress = {});
} // namespace kit::import
