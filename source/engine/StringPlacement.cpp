/*
 * Sums the squared samples of each key's usable recordings into one left and one right total, then
 * turns the totals into a share per key. An upward and a downward sweep find each key's nearest
 * recorded neighbours, and the last loop blends between them. Because totals are kept rather than
 * averages, louder recordings weigh more in a key's share.
 */
#include "StringPlacement.h"

#include "model/SoundLayer.h"
#include "streaming/SliceStream.h"

namespace StringPlacement
{
namespace
{
constexpr double measuredSeconds = 0.5;

double power (const SampleFrames& frames, int channel, int count)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const double v = frames.getSample (channel, i);
        sum += v * v;
    }
    return sum;
}
} // namespace

Shares measure (const std::vector<SamplerSoundPoint::Ptr>& points)
{
    std::array<double, 128> left {}, right {};

    for (const auto& point : points)
    {
        if (point == nullptr || ! point->isLoaded() || point->sample == nullptr || point->layer == nullptr
            || point->layer->trigger.get() != SoundLayer::noteOn)
            continue;

        const auto& frames = point->sample->frames;
        const int channels = frames.getNumChannels();
        const int root = point->rootMidiNote.get();
        if (channels == 0 || ! juce::isPositiveAndBelow (root, 128))
            continue;

        int count = frames.getNumSamples();
        if (const auto* stream = point->sample->stream)
            count = juce::jmin (count, stream->head);
        // At 44100 Hz this allows 22050 frames. A rate of zero or less is taken as 1, and half a
        // second of that truncates to no frames, so the recording adds nothing.
        count = juce::jmin (count, (int) (measuredSeconds * juce::jmax (1, point->sourceSampleRate.get())));

        // Each channel pair to left and right, a lone last channel to both, as the player plays them.
        for (int c = 0; c < channels; c += 2)
        {
            const double l = power (frames, c, count);
            left[(size_t) root] += l;
            right[(size_t) root] += c + 1 < channels ? power (frames, c + 1, count) : l;
        }
    }

    std::array<int, 128> below {}, above {}; // the nearest recorded key at or beyond each, -1 for none
    int last = -1;
    for (int key = 0; key < 128; ++key)
    {
        // Power, not the mere presence of a recording, makes a key a neighbour. A silent one is
        // passed over, which also keeps shareOf from dividing by zero.
        if (left[(size_t) key] + right[(size_t) key] > 0.0)
            last = key;
        below[(size_t) key] = last;
    }
    last = -1;
    for (int key = 127; key >= 0; --key)
    {
        if (left[(size_t) key] + right[(size_t) key] > 0.0)
            last = key;
        above[(size_t) key] = last;
    }

    const auto shareOf = [&] (int key) { return right[(size_t) key] / (left[(size_t) key] + right[(size_t) key]); };

    Shares shares;
    for (int key = 0; key < 128; ++key)
    {
        const int lo = below[(size_t) key], hi = above[(size_t) key];
        double share = 0.5;
        // With key 60 at 0.2 and key 64 at 0.6, key 61 gets 0.2 + 0.4 * 1 / 4 = 0.3. A key with
        // power of its own has lo == hi and skips the blend, whose divisor would be 0.
        if (lo >= 0 && hi >= 0)
            share = lo == hi ? shareOf (lo) : shareOf (lo) + (shareOf (hi) - shareOf (lo)) * (key - lo) / (hi - lo);
        else if (lo >= 0 || hi >= 0)
            share = shareOf (lo >= 0 ? lo : hi);
        shares[(size_t) key] = std::isfinite (share) ? (float) share : 0.5f;
    }
    return shares;
}
} // namespace StringPlacement
