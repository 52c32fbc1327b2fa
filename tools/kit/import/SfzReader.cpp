/*
 * Turns an SFZ file into the importer's neutral instrument. The parser yields regions with their
 * inherited opcodes, the key-switch pass drops the articulations that are not kept, and each
 * remaining region goes through trigger, recording, playback, loop and filter in that order,
 * because later steps read what earlier ones set. What the instrument cannot express gathers in
 * one set and ends as a single warning, while the first error stops the import.
 */
#include "AudioFiles.h"
#include "Dampers.h"
#include "SfzFilter.h"
#include "SfzParser.h"
#include "SfzRegion.h"
#include "SfzSwitches.h"
#include "SourceReaders.h"

#include <map>

namespace kit::import
{
namespace
{
/** The <control> header's key offsets: sfizz moves every region's keys up by them. */
int keyShiftOf (const sfz::Opcodes& control)
{
    // For example, note_offset=2 with octave_offset=-1 gives 2 - 12 = -10, which moves the keys
    // ten semitones down.
    return juce::jlimit (-127, 127,
                         sfz::opcode (control, "note_offset", "0").getIntValue()
                             + 12 * sfz::opcode (control, "octave_offset", "0").getIntValue());
}
} // namespace

// On false, `error` names the file or the region and `out` may already be partly filled.
// `progress` may be empty.
bool readSfz (const juce::File& file, SourceInstrument& out, juce::String& error, const ProgressCallback& progress)
{
    sfz::File parsed;
    sfz::FolderSources sources (file.getParentDirectory());
    if (! sfz::parse (file.getFileName(), sources, parsed, error))
    {
        error = file.getFullPathName() + ": " + error;
        return false;
    }
    if (parsed.regions.empty())
    {
        error = file.getFullPathName() + ": no <region> in the file";
        return false;
    }

    out.name = file.getFileNameWithoutExtension();
    std::map<juce::String, int> recordingOf;
    std::map<juce::String, double> placementDb;
    sfz::Unexpressed unexpressed;
    for (const auto& header : parsed.unknownHeaders)
        unexpressed.add (header);
    for (const auto& [name, value] : parsed.control)
        if (name != "default_path" && name != "note_offset" && name != "octave_offset" && ! name.startsWith ("label_cc")
            && ! name.startsWith ("set_cc"))
            unexpressed.add ("<control> " + name);
    const int keyShift = keyShiftOf (parsed.control);

    // This runs before the loop, so the samples of dropped articulations are never opened and a
    // bad key in one of their regions does not fail the import.
    sfz::keepDefaultArticulation (parsed.regions, unexpressed);
    sfz::nameSilencingGroups (parsed.regions, unexpressed);

    for (size_t i = 0; i < parsed.regions.size(); ++i)
    {
        const auto& region = parsed.regions[i];
        const auto& o = region.opcodes;
        const auto& where = region.where;
        sfz::nameUnread (region, unexpressed);

        if (sfz::opcode (o, "sample").isEmpty())
        {
            error = where + ": region without sample";
            return false;
        }
        if (sfz::opcode (o, "sample").startsWithChar ('*'))
        {
            unexpressed.add ("sample=*... (sounds the player makes itself; regions left out)");
            continue;
        }
        // default_path is a plain text prefix, not necessarily a folder: `Samples/p_` and `c4.wav`
        // give `Samples/p_c4.wav`.
        const auto sampleName = (region.defaultPath + sfz::opcode (o, "sample")).replaceCharacter ('\\', '/');

        Region r;
        sfz::Sounding sounding;
        if (! sfz::readTrigger (o, keyShift, r, sounding, unexpressed, error))
        {
            error = where + ": " + error;
            return false;
        }
        // Leaving here, before the recording is looked up, keeps samples that nothing can start
        // out of the instrument.
        if (sounding == sfz::Sounding::never)
            continue;

        // Each placement of a file between the speakers is a recording of its own.
        const double pan = juce::jlimit (-100.0, 100.0, sfz::opcode (o, "pan", "0").getDoubleValue()) / 100.0;
        const double width = juce::jlimit (-100.0, 100.0, sfz::opcode (o, "width", "100").getDoubleValue()) / 100.0;
        // One file used at pan=0 and at pan=50 makes two recordings; regions that agree on file,
        // pan and width share one.
        const auto recordingKey = sampleName + "|" + juce::String (pan) + "|" + juce::String (width);
        const auto sampleFile = file.getParentDirectory().getChildFile (sampleName);
        if (recordingOf.count (recordingKey) == 0)
        {
            Recording rec;
            // The placement's level is stored under the same key, so a region that reuses the
            // recording still gets it in readPlayback below.
            if (! recordingReadWhenNeeded (sampleFile, pan, width, rec, placementDb[recordingKey], error))
            {
                error = where + ": " + error;
                return false;
            }
            recordingOf[recordingKey] = (int) out.recordings.size();
            out.recordings.push_back (std::move (rec));
        }

        r.recording = recordingOf[recordingKey];
        const int frames = out.recordings[(size_t) r.recording].numFrames();
        // readTrigger must have filled `r` first: its release and pedal fields decide here about
        // velocity and envelope, and in readLoop about the one_shot warning.
        sfz::readPlayback (o, frames, placementDb[recordingKey], r, unexpressed);
        sfz::readLoop (
            o, [&] (int& start, int& end) { return loopMarkers (sampleFile, start, end); }, r, unexpressed);
        juce::String unsupportedFilter;
        r.filter = sfzFilter (o, unsupportedFilter);
        if (unsupportedFilter.isNotEmpty())
            unexpressed.add (region.quotable ? unsupportedFilter : juce::String ("(not shown)"));

        out.regions.push_back (r);
        if (progress)
            progress ("reading", (double) (i + 1) / (double) parsed.regions.size());
    }

    if (! unexpressed.names.empty())
    {
        juce::StringArray names;
        for (const auto& name : unexpressed.names)
            names.add (name);
        out.warnings.add ("ignored, the instrument has no counterpart: " + names.joinIntoString (", "));
    }
    // The parsed list was not empty, but every region may have been dropped since, for instance
    // when all samples start with `*`.
    if (out.regions.empty())
    {
        error = file.getFullPathName() + ": no region the instrument can play";
        return false;
    }
    out.highestDamperKey = highestDamperKeyOf (out);
    return true;
}
} // namespace kit::import
