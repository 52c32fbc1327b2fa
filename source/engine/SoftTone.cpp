/*
 * Splits each channel into a one-pole low part and the remainder, scales both by gain and the
 * remainder by highGain again, then adds the sum to the output. start sets the weights and clears
 * the filter memory that addTo carries between blocks.
 */
#include "SoftTone.h"

#include <cmath>

void SoftTone::start (float decibels, double sampleRate) noexcept
{
    active = decibels > 0.0f && std::isfinite (decibels) && sampleRate > 0.0;
    if (! active)
        return;

    const auto depth = decibels < deepest ? decibels : deepest;
    // A depth of 20 dB gives 0.1: the lows come out at 0.1 and the highs near 0.01.
    gain = std::pow (10.0f, -depth / 20.0f);
    highGain = gain;
    coefficient = (float) (1.0 - std::exp (-2.0 * 3.14159265358979323846 * cornerHz / sampleRate));
    lowLeft = lowRight = 0.0f;
}

void SoftTone::addTo (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        lowLeft += coefficient * (inLeft[i] - lowLeft);
        lowRight += coefficient * (inRight[i] - lowRight);
        const float left = gain * (lowLeft + highGain * (inLeft[i] - lowLeft));
        const float right = gain * (lowRight + highGain * (inRight[i] - lowRight));

        if (outRight != nullptr)
        {
            outLeft[i] += left;
            outRight[i] += right;
        }
        else
        {
            outLeft[i] += (left + right) * 0.5f;
        }
    }

    // A silent tail would leave the filter's memory in denormals, slow on every sample.
    if (std::abs (lowLeft) < 1.0e-20f)
        lowLeft = 0.0f;
    if (std::abs (lowRight) < 1.0e-20f)
        lowRight = 0.0f;
}
