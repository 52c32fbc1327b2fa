#pragma once

#include "SourceInstrument.h"

/** How much quieter a source's low-pass filter makes a region at a played key. The instrument has
    no filter; the set keeps the level the filter leaves (its colour is named in the warning). */
namespace kit::import
{
/** Level change in decibels (0 or below) of the region played at `key`, through the second-order
    low-pass the SoundFont players run at the region's cutoff and resonance, over its first
    second. 0 for regions without a filter. */
float lowpassLevelDb (const Region& region, const juce::AudioBuffer<float>& audio, double sampleRate, int key);
} // namespace kit::import
