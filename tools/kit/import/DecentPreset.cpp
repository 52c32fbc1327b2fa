/*
 * Reads the XML text of a Decent Sampler preset into samples with their playing regions, and
 * collects the names of what is left out. The text is first rewritten so that a strict XML reader
 * accepts the player's looser habits, then parsed, then walked group by group. Each sample gets
 * the attributes of its surroundings, the nearest level winning, while volumes are added up across
 * the levels instead. Numbers are limited to a range as they are read, so later steps need not
 * check them again.
 */
#include "DecentPreset.h"

#include "SfzParser.h"
#include "SourceEnvelope.h"
#include "model/UntrustedXml.h"

#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace kit::import::decent
{
namespace
{
/** Nesting beyond this is no preset (theirs are four or five deep, their UI a few more). */
constexpr int maxDepth = 64;

using Attributes = std::map<juce::String, juce::String>;

/** Sample attributes the instrument plays; "name" only labels a group. */
const std::set<juce::String> understood { "path",          "rootNote", "loNote",      "hiNote",      "loVel",
                                          "hiVel",         "start",    "end",         "tuning",      "volume",
                                          "pan",           "trigger",  "loopEnabled", "loopStart",   "loopEnd",
                                          "loopCrossfade", "seqMode",  "seqLength",   "seqPosition", "attack",
                                          "decay",         "sustain",  "release",     "ampVelTrack", "pitchKeyTrack",
                                          "groupTuning",   "enabled",  "name",        "tags" };

/** Names what is left out, once each; a hostile preset's hundred thousand names stop at a hundred. */
void leaveOut (std::set<juce::String>& ignored, const juce::String& what)
{
    // The limit is on the whole set, so once it is full a new kind of notice is dropped as well.
    if (ignored.size() < 100)
        ignored.insert (what);
}

// The length is tested before the comparison, so the text needs no terminating zero and is not
// read past its end.
bool startsWith (const char* t, size_t n, size_t i, const char* with)
{
    const auto len = std::strlen (with);
    return i + len <= n && std::memcmp (t + i, with, len) == 0;
}

/** A character or predefined entity reference starts at t[i] ('&'). */
bool isReference (const char* t, size_t n, size_t i)
{
    for (const auto* name : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
        if (startsWith (t, n, i, name))
            return true;
    if (! startsWith (t, n, i, "&#"))
        return false;
    // At most eight digits are taken. "&#233;" is a reference; "&#x;" has no digit and
    // "&#123456789;" has no semicolon after the eighth, so the '&' of either is escaped.
    size_t j = i + 2;
    const bool hex = j < n && t[j] == 'x';
    if (hex)
        ++j;
    const auto digitsFrom = j;
    while (j < n && j - digitsFrom < 8
           && (hex ? std::isxdigit ((unsigned char) t[j]) : std::isdigit ((unsigned char) t[j])))
        ++j;
    return j > digitsFrom && j < n && t[j] == ';';
}

/** The text as the player understands it, in terms a strict reader takes: each closing tag names
    the element it closes (the player never looks at the name), an '&' that starts no reference is
    "&amp;", elements left open are closed at the end. Comments, CDATA, processing instructions
    and declarations pass as they are, to be judged by the strict reader. Linear in the text. */
bool repaired (const char* t, size_t n, std::string& out, juce::String& error)
{
    // The names of the elements still open, innermost last; closing tags are written from here.
    std::vector<std::string> open;
    out.clear();
    out.reserve (n + n / 8 + 64);
    size_t i = 0;

    // Copies from the current position through the terminator. If it is missing, the rest of the
    // text is copied and left for the strict reader to judge.
    const auto copyThrough = [&] (const char* terminator)
    {
        const std::string_view rest (t + i, n - i);
        const auto at = rest.find (terminator, 1);
        const auto stop = at == std::string_view::npos ? n : i + at + std::strlen (terminator);
        out.append (t + i, stop - i);
        i = stop;
    };
    const auto copyCharacter = [&] (size_t at)
    {
        if (t[at] == '&' && ! isReference (t, n, at))
            out += "&amp;";
        else
            out += t[at];
    };

    while (i < n)
    {
        if (t[i] != '<')
        {
            copyCharacter (i++);
            continue;
        }
        // Comments and CDATA must be recognised before the general "<!" case, which would end them
        // at the first '>' inside.
        if (startsWith (t, n, i, "<!--"))
            copyThrough ("-->");
        else if (startsWith (t, n, i, "<![CDATA["))
            copyThrough ("]]>");
        else if (startsWith (t, n, i, "<?"))
            copyThrough ("?>");
        else if (startsWith (t, n, i, "<!"))
            copyThrough (">");
        else if (startsWith (t, n, i, "</"))
        {
            // The written name is skipped and the innermost open element closed: with a open and b
            // inside it, closings named a and then b come out as b and then a. A closing tag with
            // nothing open is dropped.
            const auto close = std::string_view (t + i, n - i).find ('>');
            i = close == std::string_view::npos ? n : i + close + 1;
            if (! open.empty())
            {
                out += "</" + open.back() + ">";
                open.pop_back();
            }
        }
        else
        {
            // A start tag: its name, then its attributes up to the '>' outside quotes.
            size_t j = i + 1;
            while (j < n && ! std::isspace ((unsigned char) t[j]) && t[j] != '/' && t[j] != '>')
                ++j;
            std::string name (t + i + 1, j - i - 1);
            out.append (t + i, j - i);
            char quote = 0;
            for (; j < n; ++j)
            {
                // A '>' inside quotes belongs to the value, so a sample named "a>b" does not end
                // its tag early.
                if (quote == 0 && t[j] == '>')
                    break;
                if (quote == 0 && (t[j] == '"' || t[j] == '\''))
                    quote = t[j];
                else if (t[j] == quote)
                    quote = 0;
                // Ampersands in attribute values are mended here too: "R&B" becomes "R&amp;B".
                copyCharacter (j);
            }
            if (j == n)
                break; // an unfinished tag: the strict reader says so
            // The last character copied tells whether the element closes itself; if so, it is not
            // put on the stack.
            const bool empty = out.back() == '/';
            out += '>';
            i = j + 1;
            if (! empty)
            {
                // The 65th element left open is refused, but a self-closing one inside 64 open
                // ones passes at depth 65. That is the extra level parsePreset grants the strict
                // reader.
                if (open.size() >= (size_t) maxDepth)
                {
                    error = "elements nested more than " + juce::String (maxDepth) + " deep";
                    return false;
                }
                open.push_back (std::move (name));
            }
        }
    }
    while (! open.empty())
    {
        out += "</" + open.back() + ">";
        open.pop_back();
    }
    return true;
}

double number (const juce::String& text, double fallback, double lo, double hi)
{
    // The fallback is for blank text and values that are not finite. Text without a number reads
    // as 0 and is then limited to the range.
    if (text.trim().isEmpty())
        return fallback;
    const auto v = text.getDoubleValue();
    return std::isfinite (v) ? juce::jlimit (lo, hi, v) : fallback;
}

/** A key: a MIDI number, or a note name as SFZ writes them. */
int key (const Attributes& a, const char* name, int fallback, std::set<juce::String>& ignored)
{
    const auto it = a.find (name);
    if (it == a.end())
        return fallback;
    const auto text = it->second.trim();
    // Only four digits are converted, so a long run of them cannot overflow: "99999999999" is read
    // as 9999 and limited to 127.
    if (text.isNotEmpty() && text.containsOnly ("0123456789"))
        return juce::jlimit (0, 127, text.substring (0, 4).getIntValue());
    if (const int k = sfz::keyValue (text); k >= 0)
        return k;
    leaveOut (ignored, juce::String (name) + " that is not a note (" + text.substring (0, 20) + ")");
    return fallback;
}

// The fallback stands in for a missing attribute only; one that is present but blank gives an
// empty string.
juce::String value (const Attributes& a, const char* name, const juce::String& fallback = {})
{
    const auto it = a.find (name);
    return it != a.end() ? it->second.trim() : fallback;
}

double number (const Attributes& a, const char* name, double fallback, double lo, double hi)
{
    return number (value (a, name), fallback, lo, hi);
}

// Words other than these four, such as "yes", give the fallback.
bool flag (const Attributes& a, const char* name, bool fallback)
{
    const auto v = value (a, name).toLowerCase();
    if (v == "true" || v == "1")
        return true;
    if (v == "false" || v == "0")
        return false;
    return fallback;
}

/** A volume as the player reads it: a linear gain, or decibels with a "dB" suffix. */
double volumeDb (const juce::XmlElement& e)
{
    // "-6dB" gives -6, "0.5" about -6 and "0" the floor of -100. A missing volume is 0 dB, so it
    // adds nothing to the sum over the levels.
    const auto text = e.getStringAttribute ("volume").trim();
    if (text.isEmpty())
        return 0.0;
    if (text.endsWithIgnoreCase ("db"))
        return number (text.dropLastCharacters (2), 0.0, -100.0, 24.0);
    return juce::Decibels::gainToDecibels (number (text, 1.0, 0.0, 16.0), -100.0);
}

// A map lets an inner level overwrite an outer one name by name.
Attributes attributesOf (const juce::XmlElement& e)
{
    Attributes a;
    for (int i = 0; i < e.getNumAttributes(); ++i)
        a[e.getAttributeName (i)] = e.getAttributeValue (i);
    return a;
}

/** Level by velocity when it follows the velocity only partly (ampVelTrack below 1): a linear
    gain from 1 - track at velocity 0 to 1 at 127. */
std::vector<float> velocityDb (double track)
{
    // Full tracking needs no curve and gives an empty one. With track 0.5, velocity 0 has gain
    // 0.5, about -6 dB, and velocity 127 has gain 1, 0 dB; with track 0 the curve is 0 dB
    // throughout.
    if (track >= 1.0)
        return {};
    std::vector<float> db (128);
    for (int v = 0; v < 128; ++v)
        db[(size_t) v] = juce::Decibels::gainToDecibels ((float) (1.0 - track + track * v / 127.0), -100.0f);
    return db;
}

// Expects the merged attributes, so an unknown one on a group is named when a sample inherits it.
// Names are cut because they come from the file.
void nameUnknown (const Attributes& a, std::set<juce::String>& ignored)
{
    for (const auto& [name, text] : a)
        if (understood.count (name) == 0)
            leaveOut (ignored, "attribute " + name.substring (0, 40));
}

/** The sample as its attributes and its groups' say; false when it plays nothing. */
bool readSample (const Attributes& a, double gainDb, double groupTuning, Sample& s, std::set<juce::String>& ignored)
{
    s.path = value (a, "path");
    if (s.path.isEmpty())
    {
        leaveOut (ignored, "samples without a path");
        return false;
    }

    auto& r = s.region;
    r.loKey = key (a, "loNote", 0, ignored);
    r.hiKey = key (a, "hiNote", 127, ignored);
    r.rootKey = key (a, "rootNote", 60, ignored);
    // MIDI treats a note-on with velocity 0 as a note-off, so the range starts at 1. A hiVel of 0
    // therefore leaves an empty range and the sample is dropped.
    r.loVel = juce::jmax (1, (int) number (a, "loVel", 1, 0, 127));
    r.hiVel = (int) number (a, "hiVel", 127, 0, 127);
    if (r.loKey > r.hiKey || r.loVel > r.hiVel)
    {
        leaveOut (ignored, "samples whose key or velocity range is empty");
        return false;
    }

    // Tuning is in semitones and the group's is added to it: 0.5 with a group tuning of 1 gives
    // 150 cents.
    r.tuneCents = 100.0 * (number (a, "tuning", 0.0, -128.0, 128.0) + groupTuning);
    r.gainDb = gainDb;
    r.start = (int) number (a, "start", 0, 0, std::numeric_limits<int>::max());
    // The preset's end frame is inclusive and the region's exclusive, so 999 becomes 1000; the
    // upper limit leaves room for that one. -1 records that no end was given.
    r.end = value (a, "end").isEmpty() ? -1 : (int) number (a, "end", 0, 0, std::numeric_limits<int>::max() - 1) + 1;

    if (flag (a, "loopEnabled", false))
    {
        // Both points are needed for a loop of the preset's own. With either missing, the sample
        // is flagged to take its loop from the audio file.
        if (value (a, "loopStart").isNotEmpty() && value (a, "loopEnd").isNotEmpty())
        {
            r.loop = true;
            r.loopStart = (int) number (a, "loopStart", 0, 0, std::numeric_limits<int>::max() - 1);
            r.loopEnd = (int) number (a, "loopEnd", 0, 0, std::numeric_limits<int>::max() - 1) + 1;
        }
        else
        {
            s.loopFromFile = true;
        }
        r.loopCrossfade = (int) number (a, "loopCrossfade", 0, 0, 1 << 24);
        if (a.count ("loopCrossfadeMode") != 0)
            leaveOut (ignored, "loopCrossfadeMode (crossfades are the instrument's own)");
    }

    const auto seqMode = value (a, "seqMode", "always");
    // A sample without a seqMode keeps the region's own sequence values, even if it states a
    // length or position.
    if (seqMode != "always")
    {
        r.seqLength = (int) number (a, "seqLength", 1, 1, 128);
        // The position is held within the length, so position 6 of 4 becomes 4.
        r.seqPosition = juce::jlimit (1, r.seqLength, (int) number (a, "seqPosition", 1, 1, 128));
        if (seqMode != "round_robin" && r.seqLength > 1)
            leaveOut (ignored, "seqMode=" + seqMode.substring (0, 20) + " (played in turn)");
    }

    // The envelope is set as a whole once any of the three is given, the others taking the
    // defaults here; with none given the region keeps its own. Release is handled separately
    // below.
    if (a.count ("attack") + a.count ("decay") + a.count ("sustain") != 0)
        setSourceEnvelope (r, number (a, "attack", 0.0, 0.0, 600.0), 0.0, number (a, "decay", 0.0, 0.0, 600.0),
                           number (a, "sustain", 1.0, 0.0, 1.0));
    if (a.count ("release") != 0)
        r.releaseSeconds = releaseFalling96DbIn (number (a, "release", 0.3, 0.0, 600.0));
    r.velocityDb = velocityDb (number (a, "ampVelTrack", 1.0, 0.0, 1.0));

    const auto keyTrack = number (a, "pitchKeyTrack", 1.0, -8.0, 8.0);
    // Only 0 turns tracking off; other factors play as 1 and are named as left out.
    s.keyTracked = keyTrack != 0.0;
    if (keyTrack != 0.0 && keyTrack != 1.0)
        leaveOut (ignored, "pitchKeyTrack other than 0 and 1 (played as 1)");

    // The preset's -100 to 100 becomes -1 to 1, so -50 gives -0.5.
    s.pan = number (a, "pan", 0.0, -100.0, 100.0) / 100.0;

    const auto trigger = value (a, "trigger", "attack");
    // Unknown words fall through to attack, so such a sample still plays and the word is named
    // below.
    s.trigger = trigger == "release"  ? Trigger::release
                : trigger == "first"  ? Trigger::first
                : trigger == "legato" ? Trigger::legato
                                      : Trigger::attack;
    if (s.trigger == Trigger::first)
        leaveOut (ignored, "trigger=first (played as attack)");
    if (s.trigger == Trigger::legato)
    {
        // Legato samples are dropped whole, unlike "first", which still sounds as an attack.
        leaveOut (ignored, "trigger=legato samples");
        return false;
    }
    if (trigger != "attack" && trigger != "release" && trigger != "first" && trigger != "legato")
        leaveOut (ignored, "trigger=" + trigger.substring (0, 20) + " (played as attack)");
    r.release = s.trigger == Trigger::release;
    return true;
}

const char* surfaceName (const juce::String& tag)
{
    if (tag == "ui")
        return "<ui> (the player's controls)";
    if (tag == "effects")
        return "<effects>";
    if (tag == "modulators")
        return "<modulators>";
    if (tag == "midi")
        return "<midi> (the player's MIDI mappings)";
    if (tag == "tags")
        return "<tags>";
    if (tag == "buses")
        return "<buses>";
    // Null tells the caller that the tag has no fixed description.
    return nullptr;
}

void nameElement (const juce::XmlElement& e, std::set<juce::String>& ignored)
{
    const auto tag = e.getTagName();
    if (const auto* name = surfaceName (tag))
        ignored.insert (name); // always named: a handful at most
    else
        leaveOut (ignored, "<" + tag.substring (0, 40) + ">");
}

void readGroup (const juce::XmlElement& groups, const juce::XmlElement& group, Preset& out)
{
    // The group's attributes overwrite those of the element around it, and each sample's overwrite
    // both.
    auto inherited = attributesOf (groups);
    for (const auto& [name, text] : attributesOf (group))
        inherited[name] = text;
    // Volumes are taken from the elements and not from the merged map, where an inner one would
    // replace the outer. Levels of -6 dB, -3 dB and -1 dB thus play at -10 dB.
    const auto groupsDb = volumeDb (groups) + volumeDb (group);
    const auto groupTuning = number (group.getStringAttribute ("groupTuning"), 0.0, -128.0, 128.0);
    // "tags" is among the understood attributes, so nameUnknown passes over it and it has to be
    // named here.
    if (group.hasAttribute ("tags") || groups.hasAttribute ("tags"))
        out.ignored.insert ("tags");

    for (const auto* child : group.getChildIterator())
    {
        if (! child->hasTagName ("sample"))
        {
            nameElement (*child, out.ignored);
            continue;
        }
        // A fresh copy for each sample keeps one sample's attributes from reaching the next.
        auto a = inherited;
        for (const auto& [name, text] : attributesOf (*child))
            a[name] = text;
        nameUnknown (a, out.ignored);
        if (a.count ("tags") != 0)
            out.ignored.insert ("tags");
        // The flag may be inherited: if the outer element says false, a sample plays only when its
        // group or the sample itself says true. Unknown attributes have been named by now, even
        // for a disabled sample.
        if (! flag (a, "enabled", true))
            continue;
        Sample s;
        if (readSample (a, groupsDb + volumeDb (*child), groupTuning, s, out.ignored))
            out.samples.push_back (std::move (s));
    }
}
} // namespace

bool looksLikePreset (const char* head, size_t size)
{
    size_t i = 0;
    // A UTF-8 byte order mark may come first and is stepped over.
    if (startsWith (head, size, 0, "\xef\xbb\xbf"))
        i = 3;
    // Space, processing instructions and comments are skipped in any order. One left unfinished
    // moves to the end of the head, and the answer is then no.
    for (;;)
    {
        while (i < size && std::isspace ((unsigned char) head[i]))
            ++i;
        const auto skipPast = [&] (const char* terminator)
        {
            const auto at = std::string_view (head + i, size - i).find (terminator);
            i = at == std::string_view::npos ? size : i + at + std::strlen (terminator);
        };
        if (startsWith (head, size, i, "<?"))
            skipPast ("?>");
        else if (startsWith (head, size, i, "<!--"))
            skipPast ("-->");
        else
            break;
    }
    // The name must end here, so an element called DecentSamplerX does not count. A head cut off
    // right after the name does.
    const auto n = std::strlen ("<DecentSampler");
    return startsWith (head, size, i, "<DecentSampler")
           && (i + n == size || std::isspace ((unsigned char) head[i + n]) || head[i + n] == '>' || head[i + n] == '/');
}

bool parsePreset (const char* text, size_t size, Preset& out, juce::String& error)
{
    out = {};
    // Tested before the text is copied, so the repair works on a bounded size.
    if (size > maxPresetBytes)
    {
        error = "larger than a preset can be (" + juce::String ((int) (maxPresetBytes >> 20)) + " MB)";
        return false;
    }
    std::string strict;
    if (! repaired (text, size, strict, error))
        return false;

    // Every '&' may have become five characters.
    const UntrustedXml::Limits limits { maxPresetBytes * 5 + 1024, maxDepth + 1 };
    juce::String problem;
    const auto root = UntrustedXml::parse (strict.data(), strict.size(), limits, problem);
    if (root == nullptr)
    {
        error = "not a preset: " + problem;
        return false;
    }
    if (! root->hasTagName ("DecentSampler"))
    {
        error = "not a preset: its document element is not <DecentSampler>";
        return false;
    }

    bool hasGroups = false;
    for (const auto* part : root->getChildIterator())
    {
        // Several groups elements are allowed; their samples are appended in document order.
        if (! part->hasTagName ("groups"))
        {
            nameElement (*part, out.ignored);
            continue;
        }
        hasGroups = true;
        for (const auto* group : part->getChildIterator())
        {
            if (group->hasTagName ("group"))
            {
                // A disabled group is not entered at all, so what it holds is not named as left
                // out either.
                if (flag (attributesOf (*group), "enabled", true))
                    readGroup (*part, *group, out);
            }
            else
            {
                nameElement (*group, out.ignored);
            }
        }
    }
    // Only a missing groups element is an error. One without playable samples succeeds with an
    // empty list, which the caller has to expect.
    if (! hasGroups)
    {
        error = "no <groups> in the preset";
        return false;
    }
    return true;
}
} // namespace kit::import::decent
