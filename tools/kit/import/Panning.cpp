#include "Panning.h"

namespace kit::import
{
std::pair<float, float> monoPanGains (double pan)
{
    // The far side is exactly silent at either end (the cosine of a right angle is not, in doubles).
    const auto p = juce::jlimit (-1.0, 1.0, pan);
    if (p == -1.0 || p == 1.0)
        return p < 0.0 ? std::make_pair ((float) std::sqrt (2.0), 0.0f)
                       : std::make_pair (0.0f, (float) std::sqrt (2.0));
    const double angle = juce::MathConstants<double>::pi * 0.25 * (1.0 + p);
    return { (float) (std::sqrt (2.0) * std::cos (angle)), (float) (std::sqrt (2.0) * std::sin (angle)) };
}

namespace
{
Placed withGains (juce::AudioBuffer<float> audio, float left, float right)
{
    const float louder = juce::jmax (left, right);
    if (louder <= 0.0f)
        return { std::move (audio), 0.0 };
    const float leftGain = left / louder, rightGain = right / louder;
    // Every pair of a recording of several microphone pairs is placed alike; a channel of its own
    // (an odd count's last) stays as recorded.
    for (int ch = 0; ch + 1 < audio.getNumChannels(); ch += 2)
    {
        audio.applyGain (ch, 0, audio.getNumSamples(), leftGain);
        audio.applyGain (ch + 1, 0, audio.getNumSamples(), rightGain);
    }
    const auto keeps = [] (float g) { return g == 0.0f || g == 1.0f; };
    return { std::move (audio), (double) juce::Decibels::gainToDecibels (louder),
             keeps (leftGain) && keeps (rightGain) };
}
} // namespace

Placed pairPlaced (juce::AudioBuffer<float> stereo, double leftPan, double rightPan)
{
    return withGains (std::move (stereo), monoPanGains (leftPan).first, monoPanGains (rightPan).second);
}

Placed placed (juce::AudioBuffer<float> audio, double pan, double width)
{
    const int frames = audio.getNumSamples();
    if (audio.getNumChannels() == 1)
    {
        if (pan == 0.0)
            return { std::move (audio), 0.0 };
        const auto [left, right] = monoPanGains (pan);
        juce::AudioBuffer<float> out (2, frames);
        out.copyFrom (0, 0, audio, 0, 0, frames);
        out.copyFrom (1, 0, audio, 0, 0, frames);
        return withGains (std::move (out), left, right);
    }

    bool exact = true;
    if (width != 1.0)
    {
        exact = false;
        // Mid and side: the side shrinks with the width, and changes sign below zero.
        const auto w = (float) juce::jlimit (-1.0, 1.0, width);
        for (int ch = 0; ch + 1 < audio.getNumChannels(); ch += 2)
        {
            auto* l = audio.getWritePointer (ch);
            auto* r = audio.getWritePointer (ch + 1);
            for (int i = 0; i < frames; ++i)
            {
                const float mid = 0.5f * (l[i] + r[i]), side = 0.5f * (l[i] - r[i]) * w;
                l[i] = mid + side;
                r[i] = mid - side;
            }
        }
    }
    if (pan != 0.0)
    {
        // A stereo recording's pan moves each channel as a mono recording's moves it, by the same
        // constant-power law (as sfizz pans a stereo region): hard right, its right channel sounds
        // alone at the level a mono recording placed there has, as a SoundFont pair's right half.
        const auto [left, right] = monoPanGains (pan);
        auto placement = withGains (std::move (audio), left, right);
        placement.exact = placement.exact && exact;
        return placement;
    }
    return { std::move (audio), 0.0, exact };
}
} // namespace kit::import
