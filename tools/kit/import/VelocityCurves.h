#pragma once

#include "SourceInstrument.h"

#include <map>

/** How loud the sources play each velocity, and the point gains that make the instrument (whose
    level follows the velocity in proportion) play the same. */
namespace kit::import
{
/** The level of the default velocity response of SoundFonts, SFZ and DLS: 40·log10(v/127) dB. */
std::vector<float> squareLawVelocityDb();

/** SFZ's amplitude velocity response: the curve amp_velcurve_N gives (points between velocity 0
    at silence and 127 at full level, straight lines between them), or the square law without
    one, applied as far as amp_veltrack (percent; negative turns the response round) says. */
std::vector<float> sfzVelocityDb (double veltrackPercent, const std::map<int, float>& curvePoints);

/** The level the region's source gives velocity v (1..127), in decibels below its full level. */
float sourceVelocityDb (const Region& region, int velocity);

/** The gain a point at velocity v needs so that the instrument plays the source's level there. */
float velocityPointGain (const Region& region, int velocity);

/** How far, in decibels, the instrument misses the source's level at velocity `played` when the
    point found sits at velocity `point`. */
float velocityLevelErrorDb (const Region& region, int point, int played);
} // namespace kit::import
