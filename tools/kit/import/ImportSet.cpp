#include "ImportSet.h"

#include "SetBuilder.h"
#include "SetCheck.h"
#include "SetPlacement.h"

namespace kit::import
{
namespace
{
/** "<source>" for a source of one instrument, "<source> - <preset>" for one preset of several. */
juce::String setName (const juce::File& source, const SourceInstrument& instrument)
{
    auto name = source.isDirectory() ? source.getFileName() : source.getFileNameWithoutExtension();
    if (name.isEmpty())
        name = "Imported";
    if (instrument.presetName.isNotEmpty())
        name << " - " << instrument.presetName;
    // A legal name the folder scan lists: no separators, no leading dot, nothing trailing.
    name = juce::File::createLegalFileName (name).trimCharactersAtEnd (" .").trimCharactersAtStart (" .");
    return name.isEmpty() ? juce::String ("Imported") : name;
}
} // namespace

bool importSet (const juce::File& source, const juce::File& outputFolder, const ImportOptions& options,
                ImportResult& result, juce::String& error, const ProgressCallback& progress)
{
    SourceInstrument instrument;
    if (! readSource (source, options, instrument, error, progress))
        return false;
    result.warnings = instrument.warnings;
    const auto name = setName (source, instrument);

    // Refused before the set is built (the name depends on the preset read), and again before
    // anything moves in.
    if (error = whyTargetsBlocked (outputFolder, name, options.force); error.isNotEmpty())
        return false;

    const bool outputFolderExisted = outputFolder.isDirectory();
    if (! outputFolder.createDirectory())
    {
        error = "cannot create folder " + outputFolder.getFullPathName();
        return false;
    }
    removeAbandonedStaging (outputFolder);

    // Written into a hidden folder beside the target first: the set appears whole or not at all.
    // The monolith is written there as the set is built.
    auto staging = std::make_unique<StagingFolder> (outputFolder, name);
    const auto failed = [&]
    {
        staging.reset();
        if (! outputFolderExisted)
            outputFolder.deleteFile(); // only while it is empty
        return false;
    };
    if (! staging->create (error))
        return failed();

    const auto layout = monolithLayoutFor (instrument);
    MonolithWriter monolith (layout.channels, layout.sampleRate);
    const auto monolithFile = staging->get().getChildFile (name + ".flac");
    if (! monolith.open (monolithFile, layout.bitsPerSample, error))
        return failed();

    BuiltSet built;
    if (! buildSet (instrument, monolith, built, error, progress))
    {
        error = source.getFullPathName() + ": " + error;
        return failed();
    }
    result.numPoints = built.numPoints;
    instrument = {}; // the source is let go before the set is checked

    if (built.mapping[Ids::name].toString().isEmpty())
        built.mapping.setProperty (Ids::name, name, nullptr);

    if (progress)
        progress ("writing", 0.0);
    if (! monolith.finish (error) || ! addLevelsAndSeekPoints (monolithFile, built.mapping, error)
        || ! writeMapping (staging->get(), name, built.mapping, monolithFile.getFileName(), error))
        return failed();

    if (error = whyTargetsBlocked (outputFolder, name, options.force); error.isNotEmpty())
        return false;
    if (! moveSetIntoPlace (staging->get(), outputFolder, name, error))
        return false;
    result.mappingFile = outputFolder.getChildFile (name + ".kmap");
    if (progress)
        progress ("writing", 1.0);

    result.problems = checkSet (result.mappingFile, progress);
    return true;
}
} // namespace kit::import
