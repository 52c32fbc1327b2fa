#pragma once

#include "SfzRegion.h"

namespace kit::import::sfz
{
/** Key switches choose one articulation at a time; the instrument has none, so the default one
    is kept: the regions of sw_default's key (else the lowest key any sw_last names), with those no
    switch governs. Regions that play while a switch key is held (sw_down) or after one
    (sw_previous) are left out; sw_up regions play as with no key held. The rest is named. */
void keepDefaultArticulation (std::vector<Region>& regions, Unexpressed& unexpressed);

/** group/off_by: a sound that silences others (of any key) has no counterpart. */
void nameSilencingGroups (const std::vector<Region>& regions, Unexpressed& unexpressed);
} // namespace kit::import::sfz
