#include "FilterLevel.h"

#include <cmath>
#include <complex>

namespace kit::import
{
namespace
{
/** In-place radix-2 transform; the size is a power of two. */
void transform (std::vector<std::complex<double>>& x)
{
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const double angle = -juce::MathConstants<double>::twoPi / (double) length;
        const std::complex<double> step (std::cos (angle), std::sin (angle));
        for (size_t i = 0; i < n; i += length)
        {
            std::complex<double> w (1.0, 0.0);
            for (size_t k = 0; k < length / 2; ++k)
            {
                const auto even = x[i + k], odd = x[i + k + length / 2] * w;
                x[i + k] = even + odd;
                x[i + k + length / 2] = even - odd;
                w *= step;
            }
        }
    }
}
} // namespace

PowerSpectrum::PowerSpectrum (const juce::AudioBuffer<float>& audio, double rate, int start) : sampleRate (rate)
{
    start = juce::jlimit (0, audio.getNumSamples(), start);
    const int frames = juce::jmin (audio.getNumSamples() - start, (int) rate);
    if (frames <= 0)
        return;

    // The frames and their filtered copy compare by their power over every frequency (the copy
    // rings out past the frames): the spectrum of the frames, zero padded, says it all.
    size_t n = 1;
    while (n < (size_t) frames)
        n <<= 1;
    // The loudest channel, as the recording's level is its: a sound placed hard right has a
    // silent left.
    int loudest = 0;
    double most = -1.0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const auto* values = audio.getReadPointer (ch, start);
        double power = 0.0;
        for (int i = 0; i < frames; ++i)
            power += (double) values[i] * values[i];
        if (power > most)
            most = power, loudest = ch;
    }
    std::vector<std::complex<double>> x (n);
    const float* in = audio.getReadPointer (loudest, start);
    for (int i = 0; i < frames; ++i)
        x[(size_t) i] = in[i];
    transform (x);

    // Bands a 48th of an octave wide (single bins at the bottom), each at its power's centre:
    // the filter's response hardly changes across one.
    const double binHz = rate / (double) n;
    for (size_t first = 0; first <= n / 2;)
    {
        const auto last = juce::jmin (n / 2 + 1, juce::jmax (first + 1, (size_t) std::ceil ((double) first * 1.0145)));
        double power = 0.0, weighted = 0.0;
        for (size_t k = first; k < last; ++k)
        {
            const double p = std::norm (x[k]) * (k == 0 || k == n / 2 ? 1.0 : 2.0);
            power += p;
            weighted += p * (double) k * binHz;
        }
        const double hz = power > 0.0 ? weighted / power : (double) first * binHz;
        bandCosine.push_back (std::cos (juce::MathConstants<double>::twoPi * hz / rate));
        bandPower.push_back (power);
        totalPower += power;
        first = last;
    }
}

float PowerSpectrum::lowpassLevelDb (const LowPass& filter) const
{
    if (filter.cutoffHz <= 0.0 || filter.cutoffHz >= 0.45 * sampleRate || totalPower <= 0.0)
        return 0.0f;

    const double omega = juce::MathConstants<double>::twoPi * filter.cutoffHz / sampleRate;
    const double resonance = juce::jmax (0.0, filter.resonanceDb);
    // The resonant two-pole low-pass of the bilinear transform. The SoundFont players take 3 dB
    // off the resonance (no resonance is a flat Butterworth response) and lower the pass band by
    // half of it, so the peak rises by half (FluidSynth 2.3 renders a filter so).
    const double q = std::pow (10.0, (resonance - 3.01) / 20.0);
    const double alpha = std::sin (omega) / (2.0 * q);
    const double a0 = 1.0 + alpha, cosine = std::cos (omega);
    const double b0 = (1.0 - cosine) * 0.5 * std::pow (10.0, -resonance / 40.0) / a0;
    const double a1 = -2.0 * cosine / a0, a2 = (1.0 - alpha) / a0;
    // |b0 (1 + z^-1)^2|^2 over |1 + a1 z^-1 + a2 z^-2|^2 on the unit circle.
    const double constant = 1.0 + a1 * a1 + a2 * a2, first = 2.0 * a1 * (1.0 + a2);
    const auto powerGain = [=] (double c)
    {
        const double numerator = b0 * (2.0 + 2.0 * c);
        return numerator * numerator / (constant + first * c + 2.0 * a2 * (2.0 * c * c - 1.0));
    };

    double after = 0.0;
    for (size_t band = 0; band < bandCosine.size(); ++band)
        after += bandPower[band] * powerGain (bandCosine[band]);
    return (float) (10.0 * std::log10 (juce::jmax (after, 1.0e-30 * totalPower) / totalPower));
}

float lowpassLevelDb (const Region& region, const PowerSpectrum& spectrum, int key, int velocity)
{
    if (! region.lowpass)
        return 0.0f;
    const auto filter = region.lowpass (key, velocity);
    if (filter.cutoffHz <= 0.0)
        return 0.0f;

    // The filter runs on the played (repitched) sound; on the recording its cutoff moves the other way.
    auto onRecording = filter;
    onRecording.cutoffHz /= std::pow (2.0, (key - region.rootKey + region.tuneCents / 100.0) / 12.0);
    return spectrum.lowpassLevelDb (onRecording);
}
} // namespace kit::import
