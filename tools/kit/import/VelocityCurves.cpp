/*
 * Computes source levels per velocity as 128-entry decibel tables, and the gains that bridge them
 * to the instrument's own response. Region::velocityDb carries a table from import to the later
 * functions.
 */
#include "VelocityCurves.h"

#include <cmath>
#include <iterator>

namespace kit::import
{
namespace
{
/** The instrument's own level at velocity v (its velocity sensitivity at the default, full). */
float instrumentVelocityDb (int velocity)
{
    // Velocity 0 counts as 1, which avoids the logarithm of zero.
    return 20.0f * std::log10 ((float) juce::jlimit (1, 127, velocity) / 127.0f);
}
} // namespace

std::vector<float> squareLawVelocityDb()
{
    std::vector<float> db (128);
    for (int v = 0; v < 128; ++v)
        db[(size_t) v] = 2.0f * instrumentVelocityDb (v);
    return db;
}

std::vector<float> sfzVelocityDb (double veltrackPercent, const std::map<int, float>& curvePoints)
{
    auto points = curvePoints;
    // emplace keeps a point the file gave at 0 or 127. With both ends present, every velocity has
    // a neighbour on each side.
    points.emplace (0, 0.0f);
    points.emplace (127, 1.0f);

    const auto curve = [&] (int v)
    {
        if (curvePoints.empty())
            return std::pow ((float) v / 127.0f, 2.0f);
        auto above = points.lower_bound (v);
        if (above->first == v)
            return above->second;
        auto below = std::prev (above);
        // Between 0 at level 0 and 64 at level 0.5, velocity 32 gives 0.25.
        const float t = (float) (v - below->first) / (float) (above->first - below->first);
        return below->second + t * (above->second - below->second);
    };

    const auto track = (float) juce::jlimit (-1.0, 1.0, veltrackPercent / 100.0);
    std::vector<float> db (128);
    for (int v = 0; v < 128; ++v)
    {
        const float c = track >= 0.0f ? curve (v) : curve (127 - v);
        // A track of 0 gives 0 dB at every velocity; at full track the curve applies unchanged.
        db[(size_t) v] = juce::Decibels::gainToDecibels (1.0f - std::abs (track) * (1.0f - c), -300.0f);
    }
    return db;
}

float sourceVelocityDb (const Region& region, int velocity)
{
    const int v = juce::jlimit (1, 127, velocity);
    // A table of any other size, empty included, means the instrument's own response.
    return region.velocityDb.size() == 128 ? region.velocityDb[(size_t) v] : instrumentVelocityDb (v);
}

float velocityPointGain (const Region& region, int velocity)
{
    return juce::Decibels::decibelsToGain (sourceVelocityDb (region, velocity) - instrumentVelocityDb (velocity),
                                           -300.0f);
}

float velocityLevelErrorDb (const Region& region, int point, int played)
{
    // With the square law, a point at 64 played at 127 comes out about 6 dB too quiet.
    const float plays = sourceVelocityDb (region, point) - instrumentVelocityDb (point) + instrumentVelocityDb (played);
    return std::abs (plays - sourceVelocityDb (region, played));
}
} // namespace kit::import
