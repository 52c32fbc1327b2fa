/*
 * Puts a finished set into the output folder by way of a staging folder inside it.
 * whyTargetsBlocked looks for files in the way, StagingFolder makes the marked folder and removes
 * it again, and moveSetIntoPlace renames the two staged files over their targets.
 * removeAbandonedStaging clears such folders left by processes that have ended, which it
 * recognises by the shared prefix, the marker and the process id in the name.
 */
#include "SetPlacement.h"

#include "loading/FileGuards.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace kit::import
{
namespace
{
const char* const stagingPrefix = ".import-";
const char* const stagingMarker = ".quellin-import-staging";

bool existsAtAll (const juce::File& file)
{
    // lstat looks at a link itself, so a link whose target is gone still counts as in the way.
    struct stat info
    {
    };
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

// rename swaps the name in one step but works only within one file system, which is why staging
// lies inside the output folder.
bool renameOver (const juce::File& from, const juce::File& to)
{
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

/** A second name for the file inside the staging folder, so it survives being replaced. */
bool keepCopy (const juce::File& file, const juce::File& copy)
{
    return ::link (file.getFullPathName().toRawUTF8(), copy.getFullPathName().toRawUTF8()) == 0
           || file.copyFileTo (copy);
}
} // namespace

juce::String whyTargetsBlocked (const juce::File& folder, const juce::String& name, bool replace)
{
    for (const auto* extension : { ".kmap", ".flac" })
    {
        const auto target = folder.getChildFile (name + extension);
        if (! existsAtAll (target))
            continue;
        // Asked before `replace`, so replacing never applies to a target that is not a regular
        // file.
        if (const auto why = FileGuards::whyNotRegular (target); why.isNotEmpty())
            return target.getFullPathName() + " is in the way (" + why + "): nothing was written";
        if (! replace)
            return target.getFullPathName() + " already exists: add --force to replace the set";
    }
    return {};
}

StagingFolder::StagingFolder (const juce::File& outputFolder, const juce::String& name)
    : folder (
        outputFolder.getNonexistentChildFile (stagingPrefix + juce::String ((int) ::getpid()) + "-" + name, "", false))
{
}

StagingFolder::~StagingFolder()
{
    // Without a successful create, nothing is deleted here.
    if (created)
        folder.deleteRecursively();
}

bool StagingFolder::create (juce::String& error)
{
    created = folder.createDirectory() && folder.getChildFile (stagingMarker).create();
    if (! created)
        error = "cannot create folder " + folder.getFullPathName();
    return created;
}

void removeAbandonedStaging (const juce::File& outputFolder)
{
    for (const auto& child :
         outputFolder.findChildFiles (juce::File::findDirectories, false, juce::String (stagingPrefix) + "*"))
    {
        if (child.isSymbolicLink() || ! child.getChildFile (stagingMarker).existsAsFile())
            continue; // not ours
        // The number after the prefix: ".import-4711-Piano" gives 4711, as reading stops at the
        // dash.
        const auto pid = child.getFileName().fromFirstOccurrenceOf (stagingPrefix, false, false).getIntValue();
        // Signal 0 only asks whether the process exists. A failure other than ESRCH, such as a
        // lack of permission, means that it may, so the folder stays. Ids of 0 or less would
        // address process groups and are not asked about.
        if (pid > 0 && (::kill (pid, 0) == 0 || errno != ESRCH))
            continue; // its import may still be running
        child.deleteRecursively();
    }
}

bool moveSetIntoPlace (const juce::File& staging, const juce::File& folder, const juce::String& name,
                       juce::String& error)
{
    const auto newFlac = staging.getChildFile (name + ".flac"), newKmap = staging.getChildFile (name + ".kmap");
    const auto flac = folder.getChildFile (name + ".flac"), kmap = folder.getChildFile (name + ".kmap");
    const auto oldFlac = staging.getChildFile ("previous.flac");

    // The copy is made before anything moves, so a failure here leaves both targets as they were.
    const bool hadFlac = flac.existsAsFile();
    if (hadFlac && ! keepCopy (flac, oldFlac))
    {
        error = "cannot keep a copy of " + flac.getFullPathName() + " while replacing it";
        return false;
    }

    // The .flac goes first, so under a new name the .kmap appears only once its .flac is there.
    if (! renameOver (newFlac, flac))
    {
        error = "cannot move the set into " + folder.getFullPathName() + ": " + juce::String (std::strerror (errno));
        return false;
    }
    if (! renameOver (newKmap, kmap))
    {
        // The message is built before the undo, whose own calls could change errno.
        error = "cannot move the set into " + folder.getFullPathName() + ": " + juce::String (std::strerror (errno));
        // Undo the first move: the old file back, or the new one out.
        if (hadFlac)
            renameOver (oldFlac, flac);
        else
            flac.deleteFile();
        return false;
    }
    return true;
}
} // namespace kit::import
