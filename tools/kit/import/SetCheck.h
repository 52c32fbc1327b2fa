#pragma once

#include "SourceInstrument.h"

/** Finds problems in a sample set before a player hears them. */
namespace kit::import
{
/** One line per problem: missing files, a monolith whose header is refused or claims another
    length than it decodes to, frames that do not decode, empty slices or slices past the
    monolith's end, loops too short or outside their slice, silent samples, recordings whose
    points' gains render them silent, a channel no point of a layer plays, keys in the set's range
    whose search finds no playable recording within an octave (or its source's keys), keys of the
    keyboard beyond them that play a recording its source gave one key alone, and velocities far
    from every point of a key. The monolith is decoded whole, once. */
juce::StringArray checkSet (const juce::File& mappingFile, const ProgressCallback& progress = {});
} // namespace kit::import
