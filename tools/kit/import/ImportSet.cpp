#include "ImportSet.h"

#include "SetBuilder.h"
#include "SetCheck.h"

namespace kit::import
{
namespace
{
juce::String setName (const juce::File& source)
{
    const auto name = source.isDirectory() ? source.getFileName() : source.getFileNameWithoutExtension();
    return juce::File::createLegalFileName (name.isEmpty() ? juce::String ("Imported") : name);
}
} // namespace

bool importSet (const juce::File& source, const juce::File& outputFolder, const ImportOptions& options,
                ImportResult& result, juce::String& error, const ProgressCallback& progress)
{
    SourceInstrument instrument;
    if (! readSource (source, options, instrument, error, progress))
        return false;
    result.warnings = instrument.warnings;

    BuiltSet built;
    if (! buildSet (instrument, built, error, progress))
    {
        error = source.getFullPathName() + ": " + error;
        return false;
    }
    result.numPoints = built.numPoints;

    const auto name = setName (source);
    if (instrument.name.isEmpty())
        built.mapping.setProperty (Ids::name, name, nullptr);

    if (! outputFolder.createDirectory())
    {
        error = "cannot create folder " + outputFolder.getFullPathName();
        return false;
    }

    // Written into a hidden folder beside the target first: the set appears whole or not at all.
    const auto staging = outputFolder.getNonexistentChildFile (".import-" + name, "", false);
    if (progress)
        progress ("writing", 0.0);
    if (! writeSampleSet (staging, name, built.mapping, *built.monolith, error, 24))
    {
        staging.deleteRecursively();
        return false;
    }

    const auto flac = outputFolder.getChildFile (name + ".flac");
    result.mappingFile = outputFolder.getChildFile (name + ".kmap");
    if (! staging.getChildFile (name + ".flac").moveFileTo (flac)
        || ! staging.getChildFile (name + ".kmap").moveFileTo (result.mappingFile))
    {
        staging.deleteRecursively();
        flac.deleteFile();
        error = "cannot move the set into " + outputFolder.getFullPathName();
        return false;
    }
    staging.deleteRecursively();
    built.monolith.reset(); // the check reads the set back from disk
    if (progress)
        progress ("writing", 1.0);

    result.problems = checkSet (result.mappingFile, progress);
    return true;
}
} // namespace kit::import
