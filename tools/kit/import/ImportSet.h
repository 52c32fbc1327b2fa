#pragma once

#include "SourceReaders.h"
#include "kit/FolderLock.h"

namespace kit::import
{
struct ImportResult
{
    juce::File mappingFile;
    juce::StringArray warnings;          // from reading the source
    juce::StringArray libraryComplaints; // the reading library's remarks on the source, a line each
    juce::StringArray problems;          // from checking the written set
    int numPoints = 0;                   // on the layers
    int numAllPoints = 0;                // with those inside multi points
};

/** Reads the source, builds the set and writes "<name>.kmap" and its FLAC monolith into the
    output folder (the name is the source's file name without extension, followed by " - " and the
    preset's or instrument's name when the source holds several). The files are written into a
    staging folder and put into place by placeSet, so a failure leaves nothing behind; an existing
    set of that name is replaced only with `options.force`, in one step, and stays whole until
    then. Imports into one folder take turns at that step (`waiting` hears when this one waits).
    The written set is then checked. */
bool importSet (const juce::File& source, const juce::File& outputFolder, const ImportOptions& options,
                ImportResult& result, juce::String& error, const ProgressCallback& progress = {},
                const FolderLock::Waiting& waiting = {});
} // namespace kit::import
