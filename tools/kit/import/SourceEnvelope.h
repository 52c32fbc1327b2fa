#pragma once

#include "SourceInstrument.h"

namespace kit::import
{
/** A source's volume envelope as the players its format was voiced on run it: a linear attack, a
    hold at full level, then a decay falling in decibels at a steady rate, `fallDb` over
    `decaySeconds` (96 dB as SoundFont players run it), that stops at `sustainGain`. A decay that
    ends where it starts (sustain at full level) is none. Out-of-range numbers are limited, as a
    source may hold any. */
void setSourceEnvelope (Region& r, double attackSeconds, double holdSeconds, double decaySeconds, double sustainGain,
                        double fallDb = 96.0);

/** A release that falls 96 dB in `seconds` as the instrument's release time (per 100 dB). */
double releaseFalling96DbIn (double seconds);

/** A release that falls `fallDb` in `seconds` as the instrument's release time (per 100 dB). */
double releaseFallingIn (double seconds, double fallDb);
} // namespace kit::import
