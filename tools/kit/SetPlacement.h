#pragma once

#include "FolderLock.h"

#include <juce_data_structures/juce_data_structures.h>

/** Putting a newly written set into the user's folder without ever losing a file of theirs. */
namespace kit
{
/** Why "<name>.kmap" and "<name>.flac" cannot go into the folder, or empty. An existing set is
    replaced only when `replace` is set; anything but a regular file in the way never is. */
juce::String whyTargetsBlocked (const juce::File& folder, const juce::String& name, bool replace);

/** A hidden folder inside the output folder where a set is written before it moves in: not a
    "*.kmap" file itself, so the instrument's scan of the folder never lists it, and holding a
    marker by which a later import knows it as one of ours. Its name is unique and the marker is
    locked (flock) while the folder is in use, so it belongs to one process only. Removed with
    everything in it when the object goes. */
class StagingFolder
{
public:
    StagingFolder (const juce::File& outputFolder, const juce::String& name);
    ~StagingFolder();

    bool create (juce::String& error);
    const juce::File& get() const noexcept { return folder; }
    const juce::File& getOutputFolder() const noexcept { return outputFolder; }

private:
    juce::File outputFolder, folder;
    juce::String name;
    int markerHandle = -1;

    JUCE_DECLARE_NON_COPYABLE (StagingFolder)
};

/** Removes the staging folders that killed processes left in the output folder (one still in
    use stays), and with them any monolith a killed placement had moved in or was about to
    retire that no mapping plays. Call with the folder's lock held. */
void removeAbandonedStaging (const juce::File& outputFolder);

/** Puts the set staged in `staging` (its monolith, and `mapping`, written here) into the output
    folder as "<name>.kmap", holding the folder's lock throughout. A first set keeps the monolith
    name "<name>.flac"; otherwise the monolith moves in under a name of its own
    ("<name>.<8 hex digits>.flac") beside the old one, and renaming the new mapping over the old
    is the one step that switches a reader from the old set to the new. Only after that, and once
    the folder is synced, is the old monolith removed (when no mapping plays it any more). Until
    the switch, any failure leaves the folder as it was. */
bool placeSet (const StagingFolder& staging, const juce::File& stagedMonolith, juce::ValueTree mapping,
               const juce::String& name, bool replace, juce::String& error, const FolderLock::Waiting& waiting = {});
} // namespace kit
