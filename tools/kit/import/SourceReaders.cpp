/*
 * Sends a source to the reader or lister for its kind. Both entry points ask whether the path is a
 * regular file, find its kind, check the container and only then call the format's own code.
 * Folders branch off before that, and each failure found here puts the source's full path in front
 * of the error.
 */
#include "SourceReaders.h"

#include "DlsCheck.h"
#include "RiffCheck.h"
#include "SourceKind.h"
#include "loading/FileGuards.h"

namespace kit::import
{
namespace
{
const char* const unknownKind = "unknown kind of source (expected a SoundFont .sf2 or .sf3, a GigaSampler .gig, a "
                                "DLS .dls, an SFZ .sfz, a Decent Sampler .dspreset, .dslibrary or .dsbundle, or a "
                                "folder)";

/** What libgig would trust in a SoundFont, DLS or GigaSampler file, looked at before it reads it. */
bool containerIsSound (const juce::File& source, SourceKind kind, juce::String& error)
{
    // The order counts: the DLS check runs only once the RIFF structure has passed. SoundFonts get
    // the RIFF check alone, and other kinds pass straight through to their readers.
    if ((kind == SourceKind::soundFont || isDownloadable (kind))
        && (! riffStructureIsSound (source, error)
            || (isDownloadable (kind) && ! dlsContentIsSound (source, kind == SourceKind::gigaSampler, error))))
    {
        error = source.getFullPathName() + ": " + error;
        return false;
    }
    return true;
}
} // namespace

bool readSource (const juce::File& source, const ImportOptions& options, SourceInstrument& out, juce::String& error,
                 const ProgressCallback& progress)
{
    // Folders are settled here because the test below is for regular files. One that is no Decent
    // Sampler bundle is read as a folder of recordings.
    if (source.isDirectory())
        return sourceKindOf (source) == SourceKind::decentSampler
                   ? readDecentSampler (source, options, out, error, progress)
                   : readFolder (source, options, out, error, progress);
    // Asked before sourceKindOf opens the path and reads from it.
    if (const auto why = FileGuards::whyNotRegular (source); why.isNotEmpty())
    {
        // A folder would have done as well, so a missing path is reported in wider words than in
        // listSource.
        error = source.getFullPathName() + ": "
                + (why == "no such file" ? juce::String ("no such file or folder") : why);
        return false;
    }
    const auto kind = sourceKindOf (source);
    if (! containerIsSound (source, kind, error))
        return false;
    if (kind == SourceKind::soundFont)
        return readSf2 (source, options, out, error, progress);
    if (isDownloadable (kind))
        return readGig (source, options, out, error, progress);
    if (kind == SourceKind::sfz)
        return readSfz (source, out, error, progress);
    if (kind == SourceKind::decentSampler)
        return readDecentSampler (source, options, out, error, progress);

    error = source.getFullPathName() + ": " + unknownKind;
    return false;
}

bool listSource (const juce::File& source, juce::StringArray& lines, juce::String& error)
{
    // Only a Decent Sampler bundle is listed as a folder; another folder goes on to the
    // regular-file test.
    if (source.isDirectory() && sourceKindOf (source) == SourceKind::decentSampler)
        return listDecentSampler (source, lines, error);
    if (const auto why = FileGuards::whyNotRegular (source); why.isNotEmpty())
    {
        error = source.getFullPathName() + ": " + why;
        return false;
    }
    const auto kind = sourceKindOf (source);
    if (! containerIsSound (source, kind, error))
        return false;
    if (kind == SourceKind::soundFont)
        return listSf2 (source, lines, error);
    if (isDownloadable (kind))
        return listGig (source, lines, error);
    if (kind == SourceKind::decentSampler)
        return listDecentSampler (source, lines, error);

    // SFZ files end here along with unknown kinds, as there is no lister for them.
    error = source.getFullPathName()
            + ": --list works on SoundFont (.sf2, .sf3), GigaSampler, DLS and Decent Sampler files";
    return false;
}
} // namespace kit::import
