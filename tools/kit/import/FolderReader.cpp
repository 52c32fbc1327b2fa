#include "AudioFiles.h"
#include "NoteNames.h"
#include "SourceReaders.h"

#include <map>
#include <regex>
#include <set>

namespace kit::import
{
namespace
{
struct Named
{
    juce::File file;
    int key = -1, velocity = 127, roundRobin = 0;
    int layer = 0; // a velocity layer's number, in place of a velocity; 0 for none
};

/** A file-name pattern: {note} a note name, {key} a MIDI key, {vel} a velocity, {layer} a velocity
    layer's number, {rr} a round-robin number, * any text; everything else matches itself,
    case-insensitively. */
struct Pattern
{
    std::regex regex;
    std::vector<juce::String> fields;
};

Pattern compile (const juce::String& pattern)
{
    Pattern p;
    std::string re;
    for (int i = 0; i < pattern.length(); ++i)
    {
        const auto c = pattern[i];
        if (c == '{')
        {
            const auto field = pattern.substring (i + 1).upToFirstOccurrenceOf ("}", false, false).toLowerCase();
            // Stops on the closing brace, which the loop's ++i then passes: {vel} at index 0 sets
            // i to 4.
            i += field.length() + 1;
            p.fields.push_back (field);
            // The accidental sits in a non-capturing group so that each field makes just one
            // capture group; match() reads fields[i] from group i + 1.
            re += field == "note" ? "([A-Ga-g](?:#|b|s)?-?[0-9])" : "([0-9]+)";
        }
        else if (c == '*')
            re += ".*?";
        else if (juce::String ("\\^$.|?+()[]{}").containsChar (c))
            re += std::string ("\\") + (char) c;
        else
            re += (char) c;
    }
    p.regex = std::regex (re, std::regex::icase);
    return p;
}

bool match (const Pattern& pattern, const juce::File& file, Named& out)
{
    std::smatch m;
    const auto name = file.getFileNameWithoutExtension().toStdString();
    if (! std::regex_match (name, m, pattern.regex))
        return false;

    out = {};
    out.file = file;
    for (size_t i = 0; i < pattern.fields.size(); ++i)
    {
        const juce::String value (m[i + 1].str());
        const auto& field = pattern.fields[i];
        if (field == "note")
            out.key = keyFromNoteName (value);
        else if (field == "key")
            out.key = value.getIntValue();
        else if (field == "vel")
            out.velocity = value.getIntValue();
        else if (field == "layer")
            out.layer = juce::jmax (1, value.getIntValue());
        else if (field == "rr")
            out.roundRobin = value.getIntValue();
    }
    return out.key >= 0 && out.key <= 127 && out.velocity >= 1 && out.velocity <= 127;
}

/** The namings sample libraries use: a "v" right after the note numbers a velocity layer (A0v10,
    C#4v3), any other separator gives a velocity (C4_v80, 060-100). */
const char* const defaultPatterns[] = { "{note}_v{vel}", "{note}_{vel}", "{note}-{vel}",    "{note}v{layer}",
                                        "{key}_v{vel}",  "{key}-{vel}",  "{key}_{vel}",     "{key}v{layer}",
                                        "{note}",        "{key}",        "*_{note}_v{vel}", "*_{note}v{layer}",
                                        "*_{note}" };

/** The extensions of the audio files the instrument's decoder reads. */
const char* const audioExtensions = "wav;wave;flac;aif;aiff;ogg;oga";

/** Layers spread evenly over the velocities: of M layer numbers used in the folder, the r-th
    (counted from the softest) is played up to velocity 127 r / M, so one layer plays them all. */
void spreadLayers (std::vector<Named>& named)
{
    std::set<int> layers;
    for (const auto& n : named)
        if (n.layer > 0)
            layers.insert (n.layer);
    for (auto& n : named)
        if (n.layer > 0)
        {
            const auto rank = (int) std::distance (layers.begin(), layers.find (n.layer)) + 1;
            n.velocity = juce::jmax (1, juce::roundToInt (127.0 * rank / (double) layers.size()));
        }
}
/** The recordings in the folder whose names give a note, and the names of those that do not. */
std::vector<Named> namedRecordings (const juce::File& folder, const ImportOptions& options,
                                    juce::StringArray& unmatched)
{
    std::vector<Pattern> patterns;
    if (options.pattern.isNotEmpty())
        patterns.push_back (compile (options.pattern));
    else
        for (const auto* p : defaultPatterns)
            patterns.push_back (compile (p));

    std::vector<Named> named;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
    {
        if (! f.hasFileExtension (audioExtensions))
            continue; // by extension, in any case
        Named n;
        if (std::any_of (patterns.begin(), patterns.end(), [&] (const Pattern& p) { return match (p, f, n); }))
            named.push_back (n);
        else
            unmatched.add (f.getFileName());
    }
    spreadLayers (named);

    std::sort (named.begin(), named.end(),
               [] (const Named& a, const Named& b)
               { return std::tie (a.key, a.velocity, a.roundRobin) < std::tie (b.key, b.velocity, b.roundRobin); });
    return named;
}

/** Each sampled key serves the keys up to half way to its neighbours (`keys`: every sampled key,
    rising); the lowest and highest also every key beyond them, which the instrument would play
    them for anyway. */
void placeKeys (const std::vector<int>& keys, int key, Region& r)
{
    const auto k = (size_t) (std::find (keys.begin(), keys.end(), key) - keys.begin());
    r.rootKey = key;
    r.loKey = k == 0 ? 0 : keys[k - 1] + (key - keys[k - 1]) / 2 + 1;
    r.hiKey = k + 1 == keys.size() ? 127 : key + (keys[k + 1] - key) / 2;
}

/** A recording serves the velocities above the next softer recording of its key, up to its own
    (the loudest up to 127); recordings of one key and velocity take turns. */
void placeVelocities (const std::vector<Named>& named, size_t i, Region& r)
{
    const auto& n = named[i];
    int softer = 0, louder = 128, sameCount = 0;
    for (const auto& o : named)
    {
        if (o.key != n.key)
            continue;
        if (o.velocity < n.velocity)
            softer = juce::jmax (softer, o.velocity);
        if (o.velocity > n.velocity)
            louder = juce::jmin (louder, o.velocity);
        if (o.velocity == n.velocity)
            ++sameCount;
    }
    r.loVel = softer + 1;
    // 128 means no louder recording was found: recordings at 40 and 80 serve 1 to 40 and 41 to
    // 127.
    r.hiVel = louder == 128 ? 127 : n.velocity;
    if (sameCount > 1)
    {
        r.seqLength = sameCount;
        int position = 1;
        // Turns follow the sorted order, not the numbers in the names: round robins 2 and 5 get
        // positions 1 and 2.
        for (size_t j = 0; j < i; ++j)
            if (named[j].key == n.key && named[j].velocity == n.velocity)
                ++position;
        r.seqPosition = position;
    }
}
} // namespace

bool readFolder (const juce::File& folder, const ImportOptions& options, SourceInstrument& out, juce::String& error,
                 const ProgressCallback& progress)
{
    juce::StringArray unmatched;
    const auto named = namedRecordings (folder, options, unmatched);

    if (named.empty())
    {
        error = folder.getFullPathName()
                + ": no recordings named by note (like C4_v80.wav, A0v10.ogg or 060-100.flac; see --pattern)";
        return false;
    }
    if (! unmatched.isEmpty())
        out.warnings.add ("files left out, their names give no note: " + unmatched.joinIntoString (", "));

    std::vector<int> keys;
    for (const auto& n : named)
        if (keys.empty() || keys.back() != n.key)
            keys.push_back (n.key);

    out.name = folder.getFileName();
    for (size_t i = 0; i < named.size(); ++i)
    {
        const auto& n = named[i];
        Recording rec;
        double unplaced = 0.0; // in the middle, as recorded: no gain
        if (! recordingReadWhenNeeded (n.file, 0.0, 1.0, rec, unplaced, error))
            return false;

        Region r;
        r.recording = (int) out.recordings.size();
        placeKeys (keys, n.key, r);
        placeVelocities (named, i, r);

        int loopStart = 0, loopEnd = 0;
        if (loopMarkers (n.file, loopStart, loopEnd))
        {
            r.loop = true;
            r.loopStart = loopStart;
            r.loopEnd = juce::jmin (loopEnd, rec.numFrames());
        }

        out.recordings.push_back (std::move (rec));
        out.regions.push_back (r);
        if (progress)
            progress ("reading", (double) (i + 1) / (double) named.size());
    }
    return true;
}
} // namespace kit::import
