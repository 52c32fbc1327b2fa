#pragma once

#include "model/JuceHeaders.h"

/** A mapping file as read from disk: its tree (with "relativepath" added) and the absolute path
    of its monolith. An invalid tree marks an unusable mapping. */
struct MappingEntry
{
    juce::ValueTree mapping;
    juce::String monolithPath;

    bool isEmpty() const { return ! mapping.isValid(); }
};

/** Reads a mapping file; an unreadable file, XML that does not parse or a missing monolith
    gives an empty entry. */
MappingEntry readMappingFile (const juce::File& mappingFile, const juce::File& sampleFolder);

/** The monolith a mapping names ("monolithpath", beside the mapping), or the FLAC file named like
    the mapping when that is missing. */
juce::File monolithFileFor (const juce::File& mappingFile, const juce::ValueTree& root);
