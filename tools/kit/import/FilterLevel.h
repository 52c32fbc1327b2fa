#pragma once

#include "SourceInstrument.h"

/** How much quieter a SoundFont's low-pass filter makes a region at a played key and velocity:
    the set keeps the level the filter leaves (its colour is named in the warning). */
namespace kit::import
{
/** The power of a recording's first second from a frame on (its loudest channel), in narrow
    bands: what any low-pass leaves of its level follows from it without running the filter over
    the frames again. */
class PowerSpectrum
{
public:
    PowerSpectrum (const juce::AudioBuffer<float>& audio, double sampleRate, int start);

    /** Level change in decibels of the recording through the low-pass, its cutoff taken on the
        recording. */
    float lowpassLevelDb (const LowPass& filter) const;

private:
    double sampleRate;
    std::vector<double> bandCosine, bandPower; // cos of each band's centre in radians per frame, its power
    double totalPower = 0.0;
};

/** Level change in decibels of the region played at the key and velocity through its source's
    low-pass, measured on the recording's spectrum; 0 for regions without one. */
float lowpassLevelDb (const Region& region, const PowerSpectrum& spectrum, int key, int velocity);
} // namespace kit::import
