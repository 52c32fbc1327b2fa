#pragma once

#include "JuceHeaders.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

/** The one rule for a recording's RMS level: the squares of its float values summed in double
    precision, in order, over the frames that exist, channel by channel; the recording's level is
    its loudest channel's (see loudestLevel), so that no channel's silence makes a sound that
    plays on the other side level zero. Whoever measures a level (the loader from decoded frames,
    the set writer while it decodes the monolith) goes through this, so that a level stored in a
    mapping equals bit for bit the one the loader would measure. */
class RmsAccumulator
{
public:
    void add (float value) noexcept
    {
        sum += value * value;
        ++count;
    }

    std::int64_t getCount() const noexcept { return count; }

    /** 0 for no frames. */
    float getLevel() const noexcept { return count > 0 ? (float) std::sqrt (sum / (double) count) : 0.0f; }

private:
    double sum = 0.0;
    std::int64_t count = 0;
};

/** The level of a recording from its channels' accumulators: the loudest; 0 for none. */
inline float loudestLevel (const std::vector<RmsAccumulator>& channels) noexcept
{
    float level = 0.0f;
    for (const auto& channel : channels)
        level = std::max (level, channel.getLevel());
    return level;
}

/** The levels of many frame ranges of a recording (overlapping or not, in any order), measured
    as the channel's frames pass by once, from the first on. Memory stays that of the ranges. */
class RangeLevels
{
public:
    explicit RangeLevels (const std::vector<juce::Range<juce::int64>>& ranges);

    /** The next `numFrames` frames of each of the `numChannels` channels. */
    void add (const float* const* channels, int numChannels, int numFrames);

    /** One level per range, in the order given; a range past the frames that passed measures those
        that did. */
    std::vector<float> getLevels() const;

private:
    struct Pending
    {
        juce::int64 start, end;
        size_t index;
    };
    std::vector<Pending> byStart;
    size_t nextToStart = 0;
    std::vector<Pending> active;
    std::vector<std::vector<RmsAccumulator>> levels; // by range, then channel
    juce::int64 position = 0;
};
