#pragma once

#include "SfzParser.h"
#include "SourceInstrument.h"

#include <functional>
#include <set>

/** What the import makes of a parsed SFZ region, as sfizz plays it: its keys, velocities, trigger,
    level, stretch, loop and envelope in the neutral form; what the instrument cannot say is named. */
namespace kit::import::sfz
{
/** Names of what the instrument has no counterpart for, each once (at most 100). */
struct Unexpressed
{
    std::set<juce::String> names;
    void add (const juce::String& name)
    {
        if (names.size() < 100)
            names.insert (name);
    }
};

/** The value of an opcode, or the fallback. */
juce::String opcode (const Opcodes& o, const char* name, const juce::String& fallback = {});
bool has (const Opcodes& o, const char* name);

/** Names the region's opcodes the import does not read (nothing of an unquotable one's value). */
void nameUnread (const Region& region, Unexpressed& unexpressed);

/** How a region sounds, before its recording is read. */
enum class Sounding
{
    byKey,   // a key (going down or up)
    byPedal, // the sustain pedal moving
    never    // nothing the instrument can play starts it: dropped, named
};

/** The trigger, keys and pedal conditions: what starts the region. `keyShift` moves its keys
    up (the <control> note and octave offsets). False, with the error, for a key that is neither a
    MIDI number nor a note name. */
bool readTrigger (const Opcodes& o, int keyShift, kit::import::Region& r, Sounding& sounding, Unexpressed& unexpressed,
                  juce::String& error);

/** Velocities, tuning, level (with the placement's), the played stretch of `frames`, round robin,
    random choice and envelope. */
void readPlayback (const Opcodes& o, int frames, double placementDb, kit::import::Region& r, Unexpressed& unexpressed);

/** The loop, from the opcodes or the sample file's own markers (read only when a loop mode asks). */
using LoopMarkers = std::function<bool (int& start, int& end)>;
void readLoop (const Opcodes& o, const LoopMarkers& markers, kit::import::Region& r, Unexpressed& unexpressed);
} // namespace kit::import::sfz
