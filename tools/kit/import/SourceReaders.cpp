#include "SourceReaders.h"

#include "RiffCheck.h"

namespace kit::import
{
bool readSource (const juce::File& source, const ImportOptions& options, SourceInstrument& out, juce::String& error,
                 const ProgressCallback& progress)
{
    if (source.isDirectory())
        return readFolder (source, options, out, error, progress);
    if (! source.existsAsFile())
    {
        error = source.getFullPathName() + ": no such file or folder";
        return false;
    }
    if (source.hasFileExtension ("sf2;gig;dls") && ! riffStructureIsSound (source, error))
    {
        error = source.getFullPathName() + ": " + error;
        return false;
    }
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
    if (source.hasFileExtension ("sf2;gig;dls") && ! riffStructureIsSound (source, error))
    {
        error = source.getFullPathName() + ": " + error;
        return false;
    }
    if (source.hasFileExtension ("sf2"))
        return listSf2 (source, lines, error);
    if (source.hasFileExtension ("gig;dls"))
        return listGig (source, lines, error);

    error = source.getFullPathName() + ": --list works on .sf2, .gig and .dls files";
    return false;
}
} // namespace kit::import
