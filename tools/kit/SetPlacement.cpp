#include "SetPlacement.h"

#include "DurableFiles.h"
#include "MonolithUse.h"
#include "SampleSetWriter.h"
#include "StopPoints.h"
#include "loading/FileGuards.h"
#include "model/Identifiers.h"
#include "model/UntrustedXml.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kit
{
namespace
{
const char* const stagingPrefix = ".import-";
const char* const stagingMarker = ".quellin-import-staging";

/** In a staging folder: the monoliths its placement moves in or retires, one "<inode> <name>" a
    line, so that the files a killed placement leaves can be told apart from the user's. */
const char* const placingNote = ".placing";

bool existsAtAll (const juce::File& file)
{
    struct stat info
    {
    };
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

/** The inode of a regular file (not a link to one), or 0. */
ino_t regularFileInode (const juce::File& file)
{
    struct stat info
    {
    };
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode) ? info.st_ino : 0;
}

juce::String lastError()
{
    return std::strerror (errno);
}

/** Moves a file to a name that nothing holds, never over another file. */
bool moveToFreeName (const juce::File& from, const juce::File& to)
{
    const auto source = from.getFullPathName().toRawUTF8(), target = to.getFullPathName().toRawUTF8();
    if (::renameat2 (AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    return ::link (source, target) == 0 && ::unlink (source) == 0; // a file system without the flag
}

/** Removes the monolith a note or a replacement names, when it is still that file and no mapping
    plays it. */
void retire (const juce::File& monolith, ino_t inode, const MonolithUse& use)
{
    if (inode != 0 && regularFileInode (monolith) == inode && ! use.isPlayed (monolith))
        monolith.deleteFile();
}

void retireNoted (const juce::File& staging, const juce::File& outputFolder)
{
    const auto note = staging.getChildFile (placingNote);
    if (FileGuards::whyNotRegular (note).isNotEmpty() || note.getSize() > 4096)
        return;
    const MonolithUse use (outputFolder);
    juce::StringArray lines;
    lines.addLines (note.loadFileAsString());
    for (const auto& line : lines)
    {
        const auto inode = (ino_t) line.upToFirstOccurrenceOf (" ", false, false).getLargeIntValue();
        const auto fileName = line.fromFirstOccurrenceOf (" ", false, false);
        if (fileName.isNotEmpty() && juce::File::createLegalFileName (fileName) == fileName)
            retire (outputFolder.getChildFile (fileName), inode, use);
    }
}

/** A monolith name for the set that no file holds and no mapping plays. */
juce::File freshMonolithName (const juce::File& folder, const juce::String& name, const juce::String& extension,
                              const MonolithUse& use)
{
    auto& random = juce::Random::getSystemRandom();
    for (;;)
    {
        const auto token = juce::String::toHexString (random.nextInt() & 0x7fffffff).paddedLeft ('0', 8);
        const auto file = folder.getChildFile (name + "." + token + extension);
        if (! existsAtAll (file) && ! use.isNamed (file))
            return file;
    }
}

/** The monolith the folder's "<name>.kmap" plays, and the FLAC of that name beside it. */
std::vector<juce::File> currentMonoliths (const juce::File& folder, const juce::String& name)
{
    std::vector<juce::File> monoliths { folder.getChildFile (name + ".flac") };
    if (const auto xml = UntrustedXml::parseFile (folder.getChildFile (name + ".kmap"), UntrustedXml::mappingLimits))
    {
        const auto named = folder.getChildFile (xml->getStringAttribute (Ids::monolithpath.toString()));
        if (named.getParentDirectory() == folder && named != monoliths.front())
            monoliths.push_back (named);
    }
    return monoliths;
}
} // namespace

juce::String whyTargetsBlocked (const juce::File& folder, const juce::String& name, bool replace)
{
    for (const auto* extension : { ".kmap", ".flac" })
    {
        const auto target = folder.getChildFile (name + extension);
        if (! existsAtAll (target))
            continue;
        if (const auto why = FileGuards::whyNotRegular (target); why.isNotEmpty())
            return target.getFullPathName() + " is in the way (" + why + "): nothing was written";
        if (! replace)
            return target.getFullPathName() + " already exists: add --force to replace the set";
    }
    return {};
}

StagingFolder::StagingFolder (const juce::File& output, const juce::String& setName)
    : outputFolder (output),
      name (setName)
{
}

StagingFolder::~StagingFolder()
{
    if (folder != juce::File())
        folder.deleteRecursively();
    if (markerHandle >= 0)
        ::close (markerHandle);
}

bool StagingFolder::create (juce::String& error)
{
    // The set's name only tells a person what it is; cut, it keeps the folder's name short.
    const auto pattern = outputFolder.getChildFile (stagingPrefix + juce::String ((int) ::getpid()) + "-"
                                                    + name.substring (0, 64) + "-XXXXXX");
    std::vector<char> path (pattern.getFullPathName().toRawUTF8(),
                            pattern.getFullPathName().toRawUTF8() + pattern.getFullPathName().getNumBytesAsUTF8() + 1);
    if (::mkdtemp (path.data()) == nullptr)
    {
        error = "cannot create a folder in " + outputFolder.getFullPathName() + ": " + lastError();
        return false;
    }
    folder = juce::File (juce::String::fromUTF8 (path.data()));

    const auto marker = folder.getChildFile (stagingMarker);
    markerHandle = ::open (marker.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (markerHandle < 0 || ::flock (markerHandle, LOCK_EX | LOCK_NB) != 0)
    {
        error = "cannot create folder " + folder.getFullPathName() + ": " + lastError();
        return false;
    }
    return true;
}

void removeAbandonedStaging (const juce::File& outputFolder)
{
    for (const auto& child :
         outputFolder.findChildFiles (juce::File::findDirectories, false, juce::String (stagingPrefix) + "*"))
    {
        const auto marker = child.getChildFile (stagingMarker);
        if (child.isSymbolicLink() || FileGuards::whyNotRegular (marker).isNotEmpty() || marker.isSymbolicLink())
            continue; // not ours

        // Its owner holds the marker's lock while it lives; one written before that lock existed
        // is known by its process alone.
        const int handle = ::open (marker.getFullPathName().toRawUTF8(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (handle < 0)
            continue;
        const auto pid = child.getFileName().fromFirstOccurrenceOf (stagingPrefix, false, false).getIntValue();
        const bool inUse = ::flock (handle, LOCK_EX | LOCK_NB) != 0
                           || (pid > 0 && (::kill (pid, 0) == 0 || errno != ESRCH));
        if (! inUse)
        {
            retireNoted (child, outputFolder);
            child.deleteRecursively();
        }
        ::close (handle);
    }
}

bool placeSet (const StagingFolder& staging, const juce::File& stagedMonolith, juce::ValueTree mapping,
               const juce::String& name, bool replace, juce::String& error, const FolderLock::Waiting& waiting)
{
    const auto& folder = staging.getOutputFolder();
    FolderLock lock;
    if (! lock.take (folder, error, waiting))
        return false;
    removeAbandonedStaging (folder);

    // Asked again now that no other process can be placing a set here.
    if (error = whyTargetsBlocked (folder, name, replace); error.isNotEmpty())
        return false;

    std::vector<std::pair<juce::File, ino_t>> previous;
    for (const auto& monolith : currentMonoliths (folder, name))
        if (const auto inode = regularFileInode (monolith); inode != 0)
            previous.emplace_back (monolith, inode);

    const MonolithUse use (folder);
    const auto extension = stagedMonolith.getFileExtension();
    auto monolith = folder.getChildFile (name + extension);
    if (existsAtAll (monolith) || use.isNamed (monolith))
        monolith = freshMonolithName (folder, name, extension, use);

    const auto stagedMapping = staging.get().getChildFile (name + ".kmap");
    const auto mappingFile = folder.getChildFile (name + ".kmap");
    if (! writeMapping (staging.get(), name, mapping, monolith.getFileName(), error))
        return false;

    const auto stagedInode = regularFileInode (stagedMonolith);
    juce::String note = juce::String ((juce::int64) stagedInode) + " " + monolith.getFileName() + "\n";
    for (const auto& [file, inode] : previous)
        note << juce::String ((juce::int64) inode) << " " << file.getFileName() << "\n";
    if (stagedInode == 0 || ! syncToDisk (stagedMonolith)
        || ! writeSyncedText (staging.get().getChildFile (placingNote), note) || ! syncToDisk (staging.get()))
    {
        error = "cannot write " + staging.get().getFullPathName() + ": " + lastError();
        return false;
    }
    stopHereIfAsked ("staged");

    const auto fail = [&] (bool takeMonolithOut)
    {
        error = "cannot move the set into " + folder.getFullPathName() + ": " + lastError();
        if (takeMonolithOut && regularFileInode (monolith) == stagedInode)
            monolith.deleteFile();
        return false;
    };
    if (! moveToFreeName (stagedMonolith, monolith))
        return fail (false);
    if (! syncToDisk (folder))
        return fail (true);
    stopHereIfAsked ("monolith-in");

    // The switch: a reader opens either the old mapping, whose monolith is still there, or the new.
    if (std::rename (stagedMapping.getFullPathName().toRawUTF8(), mappingFile.getFullPathName().toRawUTF8()) != 0)
        return fail (true);
    if (! syncToDisk (folder))
        return true; // the old monolith stays, in case the disk has not recorded the switch
    stopHereIfAsked ("switched");

    const MonolithUse after (folder);
    for (const auto& [file, inode] : previous)
        retire (file, inode, after);
    syncToDisk (folder);
    stopHereIfAsked ("retired");
    return true;
}
} // namespace kit
