#include "SfzRegion.h"

#include "SfzFilter.h"
#include "SourceEnvelope.h"
#include "VelocityCurves.h"

#include <map>

namespace kit::import::sfz
{
namespace
{
/** Opcodes read below, or whose meaning the import keeps without reading them (a key switch's
    label, the keys a switch range spans). */
const std::set<juce::String> understood {
    "sample",       "key",           "lokey",          "hikey",       "pitch_keycenter", "lovel",        "hivel",
    "tune",         "transpose",     "volume",         "amplitude",   "offset",          "end",          "loop_mode",
    "loopmode",     "loop_start",    "loop_end",       "loopstart",   "loopend",         "trigger",      "seq_length",
    "seq_position", "ampeg_release", "amp_veltrack",   "pan",         "width",           "ampeg_attack", "ampeg_hold",
    "ampeg_decay",  "ampeg_sustain", "rt_decay",       "on_locc64",   "on_hicc64",       "locc64",       "hicc64",
    "lorand",       "hirand",        "pitch_keytrack", "sw_last",     "sw_default",      "sw_lokey",     "sw_hikey",
    "sw_label",     "sw_up",         "sw_down",        "sw_previous", "group",           "off_by",       "rt_dead"
};

/** The sfizz envelope's decay and release: the level falls by e^-9 (78.2 dB) over their times. */
constexpr double sfizzFallDb = 9.0 * 8.685889638065036;

bool isUnderstood (const juce::String& name)
{
    return understood.count (name) != 0 || name.startsWith ("amp_velcurve_") || isSfzFilterOpcode (name);
}

/** The amp_velcurve_N points of a region: velocity N, level 0..1. */
std::map<int, float> velocityCurvePoints (const Opcodes& o)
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

/** A key opcode: a key 0..127, `none` for -1 (no key plays the region), `bad` otherwise. */
constexpr int noKey = -1, badKey = -2;
int keyOf (const juce::String& value)
{
    if (value.trim() == "-1")
        return noKey;
    const int k = keyValue (value);
    return k >= 0 ? k : badKey;
}

/** The range of a controller condition, 0..127 unless the opcodes narrow it. */
juce::Range<int> controllerRange (const Opcodes& o, const char* low, const char* high)
{
    const int lo = juce::jlimit (0, 127, opcode (o, low, "0").getIntValue());
    const int hi = juce::jlimit (0, 127, opcode (o, high, "127").getIntValue());
    return { lo, juce::jmax (lo, hi) + 1 };
}

void readEnvelope (const Opcodes& o, kit::import::Region& r, Unexpressed& unexpressed)
{
    const double attack = opcode (o, "ampeg_attack", "0").getDoubleValue();
    const double decay = opcode (o, "ampeg_decay", "0").getDoubleValue();
    const double sustain = opcode (o, "ampeg_sustain", "100").getDoubleValue() / 100.0;
    setSourceEnvelope (r, attack, opcode (o, "ampeg_hold", "0").getDoubleValue(), decay, sustain, sfizzFallDb);
    if (r.decaySeconds <= 0.0 && r.sustainDb < 0.0)
    {
        // No decay: sfizz falls to the sustain level at once, so the note plays at it.
        r.gainDb += r.sustainDb;
        r.sustainDb = 0.0;
    }
    // sfizz's default release is a millisecond; regions that say nothing of their envelope follow
    // the instrument's instead.
    r.ownEnvelope = has (o, "ampeg_attack") || has (o, "ampeg_hold") || has (o, "ampeg_decay")
                    || has (o, "ampeg_sustain") || has (o, "ampeg_release");
    r.releaseSeconds = r.ownEnvelope
                           ? releaseFallingIn (opcode (o, "ampeg_release", "0.001").getDoubleValue(), sfizzFallDb)
                           : r.releaseSeconds;

    if (! r.release && r.pedal == kit::import::Region::Pedal::none)
        return;

    // A release or pedal sound is never let go: it plays to its recording's end, or as far as its
    // decay takes it to silence.
    r.ownEnvelope = true;
    r.releaseSeconds = r.decaySeconds > 0.0 && r.sustainDb <= -99.0 ? r.decaySeconds : 3600.0;
    if (r.release && (attack > 0.0 || has (o, "ampeg_hold") || (r.decaySeconds > 0.0 && r.sustainDb > -99.0)))
        unexpressed.add ("a release region's attack, hold or sustain (its sound starts at full level and "
                         "falls only by its decay)");
}
} // namespace

juce::String opcode (const Opcodes& o, const char* name, const juce::String& fallback)
{
    const auto it = o.find (name);
    return it != o.end() ? it->second : fallback;
}

bool has (const Opcodes& o, const char* name)
{
    return o.count (name) != 0;
}

void nameUnread (const Region& region, Unexpressed& unexpressed)
{
    for (const auto& [name, value] : region.opcodes)
        if (! isUnderstood (name))
            unexpressed.add (region.quotable ? name : juce::String ("(not shown)"));
}

bool readTrigger (const Opcodes& o, int keyShift, kit::import::Region& r, Sounding& sounding, Unexpressed& unexpressed,
                  juce::String& error)
{
    using Pedal = kit::import::Region::Pedal;
    sounding = Sounding::byKey;

    // Keys: -1 is no key (regions the pedal starts say so).
    int lo = 0, hi = 127, root = 60;
    for (const auto* name : { "key", "lokey", "hikey", "pitch_keycenter" })
    {
        if (! has (o, name))
            continue;
        const int k = keyOf (opcode (o, name));
        if (k == badKey)
        {
            error = juce::String (name) + " is neither a MIDI number nor a note name";
            return false;
        }
        const juce::String n (name);
        if (n == "key")
            lo = hi = root = k;
        else if (n == "lokey")
            lo = k;
        else if (n == "hikey")
            hi = k;
        else if (k >= 0)
            root = k;
    }
    const bool keyed = lo >= 0 && hi >= lo && lo + keyShift <= 127 && hi + keyShift >= 0;
    r.loKey = juce::jlimit (0, 127, lo + keyShift);
    r.hiKey = juce::jlimit (0, 127, hi + keyShift);
    r.rootKey = juce::jlimit (0, 127, root + keyShift);

    const auto trigger = opcode (o, "trigger", "attack");
    const auto conditions = controllerRange (o, "locc64", "hicc64");
    const bool onlyPedalDown = conditions.getStart() > 0, onlyPedalUp = conditions.getEnd() <= 127;

    // Sounds the pedal starts: sfizz starts them when the controller enters their range.
    if (has (o, "on_locc64") || has (o, "on_hicc64"))
    {
        const auto range = controllerRange (o, "on_locc64", "on_hicc64");
        const bool down = range.getStart() >= 64, up = range.getEnd() <= 64;
        if (! down && ! up)
        {
            unexpressed.add ("on_locc64/on_hicc64 ranges across the pedal's middle (regions left out)");
            sounding = Sounding::never;
            return true;
        }
        r.pedal = down ? Pedal::down : Pedal::up;
        sounding = Sounding::byPedal;
        if (keyed)
            unexpressed.add ("keys of regions the pedal starts (they sound with the pedal only)");
        return true;
    }
    for (const auto& [name, value] : o)
        if (name.startsWith ("on_locc") || name.startsWith ("on_hicc"))
        {
            unexpressed.add ("on_loccN/on_hiccN of other controllers than the pedal (regions left out)");
            sounding = Sounding::never;
            return true;
        }

    if (! keyed)
    {
        sounding = Sounding::never; // no key plays it, in sfizz either
        return true;
    }

    if (trigger == "release" || trigger == "release_key")
    {
        r.release = true;
        r.heldDecayDbPerSecond = juce::jlimit (0.0, 1000.0, opcode (o, "rt_decay", "0").getDoubleValue());
        if (trigger == "release_key")
            unexpressed.add ("trigger=release_key (it waits for the pedal, as trigger=release does)");
        if (onlyPedalDown)
        {
            unexpressed.add ("release regions that play only with the pedal down (locc64; left out)");
            sounding = Sounding::never;
        }
        r.releaseOnlyPedalUp = onlyPedalUp;
        if (onlyPedalUp && conditions.getEnd() != 64)
            unexpressed.add ("hicc64 other than 63 on release regions (read as: only with the pedal up)");
        return true;
    }

    if (trigger == "first")
        unexpressed.add ("trigger=first (played on every note)");
    else if (trigger != "attack")
    {
        unexpressed.add ("trigger=" + trigger.substring (0, 20) + " (regions left out)");
        sounding = Sounding::never;
        return true;
    }

    // The pedal is up when a set starts, as sfizz's controllers are at 0: regions for the pedal
    // down are left out, those for it up play whatever it does.
    if (onlyPedalDown)
    {
        unexpressed.add ("regions that play only with the pedal down (locc64; left out)");
        sounding = Sounding::never;
    }
    else if (onlyPedalUp)
    {
        unexpressed.add ("regions that play only with the pedal up (hicc64; they play with it down too)");
    }
    return true;
}

void readPlayback (const Opcodes& o, int frames, double placementDb, kit::import::Region& r, Unexpressed& unexpressed)
{
    r.loVel = juce::jmax (1, opcode (o, "lovel", "1").getIntValue());
    r.hiVel = juce::jmin (127, opcode (o, "hivel", "127").getIntValue());
    r.tuneCents = opcode (o, "tune", "0").getDoubleValue() + 100.0 * opcode (o, "transpose", "0").getIntValue();
    r.gainDb = opcode (o, "volume", "0").getDoubleValue() + placementDb;
    if (has (o, "amplitude"))
        r.gainDb += juce::Decibels::gainToDecibels (opcode (o, "amplitude").getDoubleValue() / 100.0, -200.0);
    r.velocityDb = r.pedal != kit::import::Region::Pedal::none
                       ? std::vector<float> (128, 0.0f) // a pedal's sounds play at full level, as sfizz plays them
                       : sfzVelocityDb (opcode (o, "amp_veltrack", "100").getDoubleValue(), velocityCurvePoints (o));
    r.start = juce::jlimit (0, frames, opcode (o, "offset", "0").getIntValue());
    r.end = has (o, "end") ? juce::jlimit (r.start, frames, opcode (o, "end").getIntValue() + 1) : frames;
    r.seqLength = juce::jmax (1, opcode (o, "seq_length", "1").getIntValue());
    r.seqPosition = juce::jlimit (1, r.seqLength, opcode (o, "seq_position", "1").getIntValue());

    if (has (o, "pitch_keytrack"))
    {
        const double track = opcode (o, "pitch_keytrack").getDoubleValue();
        r.followsKey = track != 0.0;
        if (track != 0.0 && track != 100.0)
            unexpressed.add ("pitch_keytrack other than 0 or 100 (played as 100)");
    }

    // Random choices: regions sharing a range of the random number are one choice; the choices
    // are played as often as each other.
    if (has (o, "lorand") || has (o, "hirand"))
    {
        const double lo = juce::jlimit (0.0, 1.0, opcode (o, "lorand", "0").getDoubleValue());
        const double hi = juce::jlimit (lo, 1.0, opcode (o, "hirand", "1").getDoubleValue());
        if (lo > 0.0 || hi < 1.0)
        {
            r.randomChoices = 2;
            r.randomChoice = juce::roundToInt (lo * 100000.0);
            const double share = hi - lo, choices = std::round (1.0 / juce::jmax (share, 0.001));
            if (std::abs (share * choices - 1.0) > 0.01)
                unexpressed.add ("lorand/hirand of unequal chances (each choice played as often)");
        }
    }

    readEnvelope (o, r, unexpressed);
}

void readLoop (const Opcodes& o, const LoopMarkers& markers, kit::import::Region& r, Unexpressed& unexpressed)
{
    const auto loopMode = opcode (o, "loop_mode", opcode (o, "loopmode"));
    const bool letGo = ! r.release && r.pedal == kit::import::Region::Pedal::none;
    if (loopMode == "one_shot" && letGo)
        unexpressed.add ("loop_mode=one_shot (notes stop when the key is let go)");
    if (loopMode != "loop_continuous" && loopMode != "loop_sustain")
        return;

    int markerStart = 0, markerEnd = 0;
    const bool marked = markers && markers (markerStart, markerEnd);
    const auto startText = opcode (o, "loop_start", opcode (o, "loopstart"));
    const auto endText = opcode (o, "loop_end", opcode (o, "loopend"));
    r.loopStart = startText.isNotEmpty() ? startText.getIntValue() : markerStart;
    r.loopEnd = endText.isNotEmpty() ? endText.getIntValue() + 1 : markerEnd;
    r.loop = (startText.isNotEmpty() && endText.isNotEmpty()) || marked;
    if (loopMode == "loop_sustain")
        unexpressed.add ("loop_mode=loop_sustain (loops while the note sounds)");
}
} // namespace kit::import::sfz
