/*
 * Splits each channel with a one-pole low-pass, scaling the low part by the gain and the rest by
 * its square. A note's start sets the gain at once, later depth changes glide to theirs, and addTo
 * advances both glide and filter sample by sample.
 */
#include "SoftTone.h"

#include <cmath>

float SoftTone::gainOf (float pedal, float decibels) noexcept
{
    const float depth = pedal * decibels;
    // Written negated so that NaN also ends up at unity gain.
    if (! (depth > 0.0f) || ! std::isfinite (depth))
        return 1.0f;
    return std::pow (10.0f, -(depth < deepest ? depth : deepest) / 20.0f);
}

void SoftTone::start (float pedal, float decibels, double sampleRate) noexcept
{
    struck = pedal > 0.0f && std::isfinite (pedal) && sampleRate > 0.0;
    if (! struck)
        return;

    pedalShare = pedal;
    setting = decibels;
    gain = target = gainOf (pedal, decibels);
    remaining = 0;
    // Rounding up keeps this at least 1 for the division in follow; 48000 Hz gives 960 samples.
    glideSamples = (int) std::ceil (glideSeconds * sampleRate);
    coefficient = (float) (1.0 - std::exp (-2.0 * 3.14159265358979323846 * cornerHz / sampleRate));
    lowLeft = lowRight = 0.0f;
}

void SoftTone::follow (float decibels) noexcept
{
    if (! struck || decibels == setting)
        return;

    setting = decibels;
    const float wanted = gainOf (pedalShare, decibels);
    // Depths beyond the limit can share a gain: at full pedal, 30 and 40 dB both clamp to 24, so
    // no glide starts.
    if (wanted == target)
        return;

    // From no colour the filter starts afresh: its shelf has nothing to take yet.
    if (! isActive())
        lowLeft = lowRight = 0.0f;

    target = wanted;
    remaining = glideSamples;
    step = (target - gain) / (float) glideSamples;
}

void SoftTone::addTo (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                      int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        // The last step lands exactly on the target, because accumulated rounding could otherwise
        // keep the gain off 1 and isActive true.
        if (remaining > 0)
            gain = --remaining == 0 ? target : gain + step;

        // The shelf takes as much above the corner as the gain takes everywhere.
        lowLeft += coefficient * (inLeft[i] - lowLeft);
        lowRight += coefficient * (inRight[i] - lowRight);
        const float left = gain * (lowLeft + gain * (inLeft[i] - lowLeft));
        const float right = gain * (lowRight + gain * (inRight[i] - lowRight));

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
