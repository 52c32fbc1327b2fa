#pragma once

#include <juce_core/juce_core.h>

/** Putting a newly written set into the user's folder without ever losing a file of theirs. */
namespace kit::import
{
/** Why "<name>.kmap" and "<name>.flac" cannot go into the folder, or empty. An existing set is
    replaced only when `replace` is set; anything but a regular file in the way never is. */
juce::String whyTargetsBlocked (const juce::File& folder, const juce::String& name, bool replace);

/** A hidden folder inside the output folder where a set is written before it moves in: not a
    "*.kmap" file itself, so the instrument's scan of the folder never lists it, and holding a
    marker by which a later import knows it as one of ours. Removed with everything in it when
    the object goes. */
class StagingFolder
{
public:
    StagingFolder (const juce::File& outputFolder, const juce::String& name);
    ~StagingFolder();

    bool create (juce::String& error);
    const juce::File& get() const noexcept { return folder; }

private:
    juce::File folder;
    bool created = false;

    JUCE_DECLARE_NON_COPYABLE (StagingFolder)
};

/** Removes the staging folders that imports killed half way left in the output folder (a folder
    whose import is still running stays). */
void removeAbandonedStaging (const juce::File& outputFolder);

/** Moves the staged "<name>.flac" and "<name>.kmap" over the targets. Each target name holds its
    old file until the new one replaces it in one step; when the second move fails, the first is
    undone. Only files this call moved in are ever removed. */
bool moveSetIntoPlace (const juce::File& staging, const juce::File& folder, const juce::String& name,
                       juce::String& error);
} // namespace kit::import
