/*
 * Splits each channel into a low part, from a one-pole filter, and the remainder, which it scales
 * by a gain that shrinks with each sample. close sets the speed, process applies it, and reset
 * opens the shelf for a new note.
 */
#include "DampingTone.h"

#include <cmath>

void DampingTone::reset() noexcept
{
    active = false;
    highGain = factor = 1.0f;
    lowLeft = lowRight = 0.0f;
}

void DampingTone::close (double decibelsPerSecond, double sampleRate) noexcept
{
    if (! (sampleRate > 0.0))
        return;

    const auto rate = decibelsPerSecond > 0.0 && std::isfinite (decibelsPerSecond) ? decibelsPerSecond : 0.0;
    // At 60 dB per second and 48 kHz, 48000 steps of this factor multiply to 0.001.
    factor = (float) std::pow (10.0, -rate / (20.0 * sampleRate));

    // The corner is set on the first real closing only; later calls just change the speed.
    if (! active && rate > 0.0)
    {
        active = true;
        coefficient = (float) (1.0 - std::exp (-2.0 * 3.14159265358979323846 * cornerHz / sampleRate));
    }
}

void DampingTone::process (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        lowLeft += coefficient * (left[i] - lowLeft);
        lowRight += coefficient * (right[i] - lowRight);
        left[i] = lowLeft + highGain * (left[i] - lowLeft);
        right[i] = lowRight + highGain * (right[i] - lowRight);
        highGain = highGain > shutGain ? highGain * factor : shutGain;
    }

    // A silent tail would leave the filter's memory in denormals, slow on every sample.
    if (std::abs (lowLeft) < 1.0e-20f)
        lowLeft = 0.0f;
    if (std::abs (lowRight) < 1.0e-20f)
        lowRight = 0.0f;
}
