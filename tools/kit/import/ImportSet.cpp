#include "ImportSet.h"

#include "SetBuilder.h"
#include "SetCheck.h"
#include "SetPlacement.h"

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
    const auto name = setName (source);

    // Refused before the long work, and again before anything moves in.
    if (error = whyTargetsBlocked (outputFolder, name, options.force); error.isNotEmpty())
        return false;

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

    if (instrument.name.isEmpty())
        built.mapping.setProperty (Ids::name, name, nullptr);

    if (! outputFolder.createDirectory())
    {
        error = "cannot create folder " + outputFolder.getFullPathName();
        return false;
    }
    removeAbandonedStaging (outputFolder);

    // Written into a hidden folder beside the target first: the set appears whole or not at all.
    StagingFolder staging (outputFolder, name);
    if (! staging.create (error))
        return false;
    if (progress)
        progress ("writing", 0.0);
    if (! writeSampleSet (staging.get(), name, built.mapping, *built.monolith, error, 24))
        return false;

    if (error = whyTargetsBlocked (outputFolder, name, options.force); error.isNotEmpty())
        return false;
    if (! moveSetIntoPlace (staging.get(), outputFolder, name, error))
        return false;
    result.mappingFile = outputFolder.getChildFile (name + ".kmap");
    built.monolith.reset(); // the check reads the set back from disk
    if (progress)
        progress ("writing", 1.0);

    result.problems = checkSet (result.mappingFile, progress);
    return true;
}
} // namespace kit::import
