#include "AudioFiles.h"
#include "Panning.h"
#include "SfzFilter.h"
#include "SfzParser.h"
#include "SourceEnvelope.h"
#include "SourceReaders.h"
#include "VelocityCurves.h"

#include <map>
#include <set>

namespace kit::import
{
namespace
{
/** Opcodes the instrument has a counterpart for; every other one is named in a warning. */
const std::set<juce::String> understood {
    "sample",       "key",        "lokey",       "hikey",         "pitch_keycenter", "lovel",   "hivel",
    "tune",         "transpose",  "volume",      "amplitude",     "offset",          "end",     "loop_mode",
    "loopmode",     "loop_start", "loop_end",    "loopstart",     "loopend",         "trigger", "seq_length",
    "seq_position", "group",      "off_by",      "ampeg_release", "amp_veltrack",    "pan",     "width",
    "ampeg_attack", "ampeg_hold", "ampeg_decay", "ampeg_sustain"
};

bool isUnderstood (const juce::String& name)
{
    return understood.count (name) != 0 || name.startsWith ("amp_velcurve_") || isSfzFilterOpcode (name);
}

/** The amp_velcurve_N points of a region: velocity N, level 0..1. */
std::map<int, float> velocityCurvePoints (const sfz::Opcodes& o)
{
    std::map<int, float> points;
    for (const auto& [name, value] : o)
        if (name.startsWith ("amp_velcurve_"))
        {
            const int v = name.fromFirstOccurrenceOf ("amp_velcurve_", false, false).getIntValue();
            if (v >= 0 && v <= 127)
                points[v] = juce::jlimit (0.0f, 1.0f, value.getFloatValue());
        }
    return points;
}

juce::String opcode (const sfz::Opcodes& o, const char* name, const juce::String& fallback = {})
{
    const auto it = o.find (name);
    return it != o.end() ? it->second : fallback;
}

bool has (const sfz::Opcodes& o, const char* name)
{
    return o.count (name) != 0;
}

/** key, lokey, hikey and pitch_keycenter; false when one is neither a MIDI number nor a note name. */
bool readKeys (const sfz::Opcodes& o, Region& r)
{
    if (has (o, "key"))
        r.loKey = r.hiKey = r.rootKey = sfz::keyValue (opcode (o, "key"));
    if (has (o, "lokey"))
        r.loKey = sfz::keyValue (opcode (o, "lokey"));
    if (has (o, "hikey"))
        r.hiKey = sfz::keyValue (opcode (o, "hikey"));
    if (has (o, "pitch_keycenter"))
        r.rootKey = sfz::keyValue (opcode (o, "pitch_keycenter"));
    return r.loKey >= 0 && r.hiKey >= 0 && r.rootKey >= 0;
}

void readEnvelope (const sfz::Opcodes& o, Region& r);

/** Velocity range and response, tuning, level (with the placement's), the played stretch, round robin and
    envelope. */
void readPlayback (const sfz::Opcodes& o, int frames, double placementDb, Region& r)
{
    r.loVel = juce::jmax (1, opcode (o, "lovel", "1").getIntValue());
    r.hiVel = juce::jmin (127, opcode (o, "hivel", "127").getIntValue());
    r.tuneCents = opcode (o, "tune", "0").getDoubleValue() + 100.0 * opcode (o, "transpose", "0").getIntValue();
    r.gainDb = opcode (o, "volume", "0").getDoubleValue() + placementDb;
    if (has (o, "amplitude"))
        r.gainDb += juce::Decibels::gainToDecibels (opcode (o, "amplitude").getDoubleValue() / 100.0, -200.0);
    r.velocityDb = sfzVelocityDb (opcode (o, "amp_veltrack", "100").getDoubleValue(), velocityCurvePoints (o));
    r.start = juce::jlimit (0, frames, opcode (o, "offset", "0").getIntValue());
    r.end = has (o, "end") ? juce::jlimit (r.start, frames, opcode (o, "end").getIntValue() + 1) : frames;
    r.seqLength = juce::jmax (1, opcode (o, "seq_length", "1").getIntValue());
    r.seqPosition = juce::jlimit (1, r.seqLength, opcode (o, "seq_position", "1").getIntValue());
    readEnvelope (o, r);
}

/** The amplitude envelope as sfizz runs it: decay and release fall 78 dB over their times. */
void readEnvelope (const sfz::Opcodes& o, Region& r)
{
    setSourceEnvelope (r, opcode (o, "ampeg_attack", "0").getDoubleValue(),
                       opcode (o, "ampeg_hold", "0").getDoubleValue(), opcode (o, "ampeg_decay", "0").getDoubleValue(),
                       opcode (o, "ampeg_sustain", "100").getDoubleValue() / 100.0, sfizzStageFallDb);
    if (has (o, "ampeg_release"))
        r.releaseSeconds = releaseFalling (opcode (o, "ampeg_release").getDoubleValue(), sfizzStageFallDb);
}

/** The loop: from the opcodes, or from the sample file's own markers; modes the instrument plays
    otherwise are named among the ignored. */
void readLoop (const sfz::Opcodes& o, const juce::File& sampleFile, Region& r, std::set<juce::String>& ignored)
{
    const auto loopMode = opcode (o, "loop_mode", opcode (o, "loopmode"));
    if (loopMode == "one_shot")
        ignored.insert ("loop_mode=one_shot (notes stop when the key is let go)");
    if (loopMode != "loop_continuous" && loopMode != "loop_sustain")
        return;

    int markerStart = 0, markerEnd = 0;
    const bool markers = loopMarkers (sampleFile, markerStart, markerEnd);
    const auto startText = opcode (o, "loop_start", opcode (o, "loopstart"));
    const auto endText = opcode (o, "loop_end", opcode (o, "loopend"));
    r.loopStart = startText.isNotEmpty() ? startText.getIntValue() : markerStart;
    r.loopEnd = endText.isNotEmpty() ? endText.getIntValue() + 1 : markerEnd;
    r.loop = (startText.isNotEmpty() && endText.isNotEmpty()) || markers;
    if (loopMode == "loop_sustain")
        ignored.insert ("loop_mode=loop_sustain (loops while the note sounds)");
}

} // namespace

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
    std::set<juce::String> ignored (parsed.unknownHeaders.begin(), parsed.unknownHeaders.end());

    for (size_t i = 0; i < parsed.regions.size(); ++i)
    {
        const auto& region = parsed.regions[i];
        const auto& o = region.opcodes;
        const auto& where = region.where;
        // Nothing of a file outside the source's folder is repeated back.
        const auto quoted = [&] (const juce::String& text)
        { return region.quotable ? text : juce::String ("(not shown)"); };
        for (const auto& [name, value] : o)
            if (! isUnderstood (name) && ignored.size() < 100)
                ignored.insert (quoted (name));

        const auto sampleName = (parsed.defaultPath + opcode (o, "sample")).replaceCharacter ('\\', '/');
        if (opcode (o, "sample").isEmpty())
        {
            error = where + ": region without sample";
            return false;
        }

        const auto trigger = opcode (o, "trigger", "attack");
        if (trigger != "attack" && trigger != "release")
        {
            ignored.insert ("trigger=" + quoted (trigger));
            continue;
        }

        // Each placement of a file between the speakers is a recording of its own.
        const double pan = juce::jlimit (-100.0, 100.0, opcode (o, "pan", "0").getDoubleValue()) / 100.0;
        const double width = juce::jlimit (-100.0, 100.0, opcode (o, "width", "100").getDoubleValue()) / 100.0;
        const auto recordingKey = sampleName + "|" + juce::String (pan) + "|" + juce::String (width);
        if (recordingOf.count (recordingKey) == 0)
        {
            Recording rec;
            if (! recordingReadWhenNeeded (file.getParentDirectory().getChildFile (sampleName), pan, width, rec,
                                           placementDb[recordingKey], error))
            {
                error = where + ": " + error;
                return false;
            }
            recordingOf[recordingKey] = (int) out.recordings.size();
            out.recordings.push_back (std::move (rec));
        }

        Region r;
        r.recording = recordingOf[recordingKey];
        const int frames = out.recordings[(size_t) r.recording].numFrames();

        if (! readKeys (o, r))
        {
            error = where + ": a key opcode is neither a MIDI number nor a note name";
            return false;
        }

        readPlayback (o, frames, placementDb[recordingKey], r);
        r.release = trigger == "release";
        readLoop (o, file.getParentDirectory().getChildFile (sampleName), r, ignored);
        juce::String unsupportedFilter;
        r.lowpass = sfzLowpass (o, unsupportedFilter);
        if (r.lowpass)
            ignored.insert ("filter (its level is kept, by key and velocity)");
        if (unsupportedFilter.isNotEmpty())
            ignored.insert (quoted (unsupportedFilter));

        out.regions.push_back (r);
        if (progress)
            progress ("reading", (double) (i + 1) / (double) parsed.regions.size());
    }

    if (! ignored.empty())
    {
        juce::StringArray names;
        for (const auto& name : ignored)
            names.add (name);
        out.warnings.add ("ignored, the instrument has no counterpart: " + names.joinIntoString (", "));
    }
    if (out.regions.empty())
    {
        error = file.getFullPathName() + ": no region the instrument can play";
        return false;
    }
    return true;
}
} // namespace kit::import
