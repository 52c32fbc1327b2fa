#include "FilterLevel.h"

#include <cmath>

namespace kit::import
{
float lowpassLevelDb (const Region& region, const juce::AudioBuffer<float>& audio, double sampleRate, int key)
{
    if (region.filterCutoffHz <= 0.0 || audio.getNumSamples() == 0)
        return 0.0f;

    // The filter runs on the played (repitched) sound; on the recording its cutoff moves the other way.
    const double pitch = std::pow (2.0, (key - region.rootKey + region.tuneCents / 100.0) / 12.0);
    const double cutoff = region.filterCutoffHz / pitch;
    const double rate = sampleRate;
    if (cutoff >= 0.45 * rate)
        return 0.0f;

    // The common players' resonant low-pass: 3 dB taken off the resonance, the pass band held at
    // unity by 1/sqrt(q).
    const double q = std::pow (10.0, (juce::jmax (0.0, region.filterResonanceDb) - 3.01) / 20.0);
    const double omega = juce::MathConstants<double>::twoPi * cutoff / rate;
    const double alpha = std::sin (omega) / (2.0 * q);
    const double a0 = 1.0 + alpha, cosine = std::cos (omega), gain = 1.0 / std::sqrt (q);
    const double b0 = (1.0 - cosine) * 0.5 * gain / a0, b1 = (1.0 - cosine) * gain / a0;
    const double a1 = -2.0 * cosine / a0, a2 = (1.0 - alpha) / a0;

    const int start = juce::jlimit (0, audio.getNumSamples(), region.start);
    const int frames = juce::jmin (audio.getNumSamples() - start, (int) rate);
    const float* in = audio.getReadPointer (0, start);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0, before = 0, after = 0;
    for (int i = 0; i < frames; ++i)
    {
        const double x = in[i];
        const double y = b0 * x + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        before += x * x;
        after += y * y;
    }
    return before > 0.0 ? (float) (10.0 * std::log10 (juce::jmax (after, 1.0e-30) / before)) : 0.0f;
}
} // namespace kit::import
