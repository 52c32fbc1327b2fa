#include "ImportSet.h"

#include "SetBuilder.h"
#include "SetCheck.h"
#include "VelocityCurves.h"
#include "kit/SetNames.h"
#include "kit/SetPlacement.h"

namespace kit::import
{
namespace
{
/** "<source>" for a source of one instrument, "<source> - <preset>" for one preset of several. */
juce::String setName (const juce::File& source, const SourceInstrument& instrument)
{
    // A folder's name is all of it, but for the extension a Decent Sampler bundle's carries.
    auto name = source.isDirectory() && ! source.hasFileExtension ("dsbundle") ? source.getFileName()
                                                                               : source.getFileNameWithoutExtension();
    if (instrument.presetName.isNotEmpty())
        name << " - " << instrument.presetName;
    return legalFileName (name, "Imported");
}

/** Replaces every region's velocity response by the one chosen at import, if any. A filter's
    level by velocity still comes on top (the set builder adds it). */
void applyVelocityChoice (SourceInstrument& instrument, ImportOptions::Velocity choice)
{
    if (choice == ImportOptions::Velocity::asSource)
        return;

    const auto squareLaw = squareLawVelocityDb();
    for (auto& region : instrument.regions)
        region.velocityDb = choice == ImportOptions::Velocity::soundfont ? squareLaw : std::vector<float>();
}
} // namespace

bool importSet (const juce::File& source, const juce::File& outputFolder, const ImportOptions& options,
                ImportResult& result, juce::String& error, const ProgressCallback& progress,
                const FolderLock::Waiting& waiting)
{
    SourceInstrument instrument;
    if (! readSource (source, options, instrument, error, progress))
        return false;
    if (! sampleRatesAreSound (instrument, error) || ! channelCountsAgree (instrument, error))
    {
        error = source.getFullPathName() + ": " + error;
        return false;
    }
    result.warnings = instrument.warnings;
    result.libraryComplaints = instrument.libraryComplaints;
    applyVelocityChoice (instrument, options.velocity);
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
    {
        // The room killed imports hold is given back before the long write, unless another
        // process is placing a set here just now (the placement below cleans up then).
        FolderLock lock;
        if (lock.tryTake (outputFolder))
            removeAbandonedStaging (outputFolder);
    }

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
    result.numAllPoints = built.numAllPoints;
    result.warnings = instrument.warnings; // with what building the set held back
    instrument = {};                       // the source is let go before the set is checked

    if (legalName (built.mapping[Ids::name].toString()).isEmpty())
        built.mapping.setProperty (Ids::name, name, nullptr);

    if (progress)
        progress ("writing", 0.0);
    if (! monolith.finish (error) || ! addLevelsAndSeekPoints (monolithFile, built.mapping, error))
        return failed();
    if (! placeSet (*staging, monolithFile, built.mapping, name, options.force, error, waiting))
    {
        // A mapping too large for the instrument is the source's doing: say which source.
        if (error.startsWith ("the mapping would be"))
            error = source.getFullPathName() + ": " + error;
        return failed();
    }
    staging.reset();
    result.mappingFile = outputFolder.getChildFile (name + ".kmap");
    if (progress)
        progress ("writing", 1.0);

    result.problems = checkSet (result.mappingFile, progress);
    return true;
}
} // namespace kit::import
