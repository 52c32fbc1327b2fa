#pragma once

#include "SourceInstrument.h"

namespace kit::import
{
/** Where a source's dampers end, as a piano library says it: the keys at the top whose notes
    release at least three times as long as every key below (a grand's undamped treble), give the
    highest damper key as the key below them; -1 when the source has no such keys. */
int highestDamperKeyOf (const SourceInstrument& source);
} // namespace kit::import
