#pragma once

#include "SourceInstrument.h"

namespace kit::import
{
/** How far a stage falls over its time in the SoundFont players (and DLS and GigaSampler's), and
    in sfizz, whose decay and release fall by a factor e^9 over theirs (measured on sfizz 1.2.3). */
constexpr double soundFontStageFallDb = 96.0;
constexpr double sfizzStageFallDb = 78.17;

/** A source's volume envelope as the players its format was voiced on run it: a linear attack, a
    hold at full level, then a decay falling in decibels at a steady rate, `fallDb` over
    `decaySeconds`, that stops at `sustainGain`. A decay that ends where it starts (sustain at
    full level) is none. Out-of-range numbers are limited, as a source may hold any. */
void setSourceEnvelope (Region& r, double attackSeconds, double holdSeconds, double decaySeconds, double sustainGain,
                        double fallDb = soundFontStageFallDb);

/** A release that falls `fallDb` in `seconds` as the instrument's release time (per 100 dB). */
double releaseFalling (double seconds, double fallDb);

/** A release that falls 96 dB in `seconds` as the instrument's release time (per 100 dB). */
inline double releaseFalling96DbIn (double seconds)
{
    return releaseFalling (seconds, soundFontStageFallDb);
}
} // namespace kit::import
