/*
 * Turns a source's envelope times into the instrument's terms, where decay and release are given
 * per 100 dB of fall.
 */
#include "SourceEnvelope.h"

namespace kit::import
{
namespace
{
double limitedSeconds (double s)
{
    return std::isfinite (s) ? juce::jlimit (0.0, 600.0, s) : 0.0;
}
} // namespace

void setSourceEnvelope (Region& r, double attackSeconds, double holdSeconds, double decaySeconds, double sustainGain,
                        double fallDb)
{
    r.attackSeconds = limitedSeconds (attackSeconds);
    r.holdSeconds = limitedSeconds (holdSeconds);
    r.sustainDb = juce::Decibels::gainToDecibels (
        std::isfinite (sustainGain) ? juce::jlimit (0.0, 1.0, sustainGain) : 1.0, -100.0);
    // Limited first, then scaled: 4.8 s over 96 dB becomes 4.8 * 100 / 96 = 5 s. fallDb is a
    // divisor, so it must not be zero.
    r.decaySeconds = r.sustainDb > -0.1 ? 0.0 : limitedSeconds (decaySeconds) * 100.0 / fallDb;
}

double releaseFalling96DbIn (double seconds)
{
    return releaseFallingIn (seconds, 96.0);
}

double releaseFallingIn (double seconds, double fallDb)
{
    return limitedSeconds (seconds) * 100.0 / fallDb;
}
} // namespace kit::import
