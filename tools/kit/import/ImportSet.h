#pragma once

#include "SourceReaders.h"

namespace kit::import
{
struct ImportResult
{
    juce::File mappingFile;
    juce::StringArray warnings; // from reading the source
    juce::StringArray problems; // from checking the written set
    int numPoints = 0;
};

/** Reads the source, builds the set and writes "<name>.flac" and "<name>.kmap" into the output
    folder (the name is the source's file name without extension, followed by " - " and the
    preset's or instrument's name when the source holds several). The files are written beside
    and moved in only when complete, so a failure leaves nothing behind; an existing set of that
    name is replaced only with `options.force`, and stays until the new one takes its place. The
    written set is then checked. */
bool importSet (const juce::File& source, const juce::File& outputFolder, const ImportOptions& options,
                ImportResult& result, juce::String& error, const ProgressCallback& progress = {});
} // namespace kit::import
