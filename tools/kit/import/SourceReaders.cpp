#include "SourceReaders.h"

#include "DlsCheck.h"
#include "RiffCheck.h"
#include "loading/FileGuards.h"

namespace kit::import
{
namespace
{
/** What libgig would trust in a SoundFont, DLS or GigaSampler file, looked at before it reads it. */
bool containerIsSound (const juce::File& source, juce::String& error)
{
    if (source.hasFileExtension ("sf2;gig;dls")
        && (! riffStructureIsSound (source, error)
            || (source.hasFileExtension ("gig;dls")
                && ! dlsContentIsSound (source, source.hasFileExtension ("gig"), error))))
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
    if (source.isDirectory())
        return readFolder (source, options, out, error, progress);
    if (const auto why = FileGuards::whyNotRegular (source); why.isNotEmpty())
    {
        error = source.getFullPathName() + ": "
                + (why == "no such file" ? juce::String ("no such file or folder") : why);
        return false;
    }
    if (! containerIsSound (source, error))
        return false;
    if (source.hasFileExtension ("sf2"))
        return readSf2 (source, options, out, error, progress);
    if (source.hasFileExtension ("gig;dls"))
        return readGig (source, options, out, error, progress);
    if (source.hasFileExtension ("sfz"))
        return readSfz (source, out, error, progress);

    error = source.getFullPathName() + ": unknown kind of source (expected .sf2, .gig, .dls, .sfz or a folder)";
    return false;
}

bool listSource (const juce::File& source, juce::StringArray& lines, juce::String& error)
{
    if (const auto why = FileGuards::whyNotRegular (source); why.isNotEmpty())
    {
        error = source.getFullPathName() + ": " + why;
        return false;
    }
    if (! containerIsSound (source, error))
        return false;
    if (source.hasFileExtension ("sf2"))
        return listSf2 (source, lines, error);
    if (source.hasFileExtension ("gig;dls"))
        return listGig (source, lines, error);

    error = source.getFullPathName() + ": --list works on .sf2, .gig and .dls files";
    return false;
}
} // namespace kit::import
