/*
 * Measures the levels of many frame ranges in one pass over a recording. The constructor sorts the
 * ranges by start, add moves them through an active list as blocks arrive in order, and getLevels
 * reads the results.
 */
#include "RmsAccumulator.h"

#include <algorithm>

RangeLevels::RangeLevels (const std::vector<juce::Range<juce::int64>>& ranges) : levels (ranges.size())
{
    // An empty range, or one ending at or before frame 0, is left out and keeps level 0; the
    // stored index ties the others to their place in the caller's order.
    for (size_t i = 0; i < ranges.size(); ++i)
        if (const auto start = std::max ((juce::int64) 0, ranges[i].getStart()); ranges[i].getEnd() > start)
            byStart.push_back ({ start, ranges[i].getEnd(), i });

    std::sort (byStart.begin(), byStart.end(), [] (const Pending& a, const Pending& b) { return a.start < b.start; });
}

void RangeLevels::add (const float* const* channels, int numChannels, int numFrames)
{
    const auto first = position, end = position + numFrames;

    // The sort lets this stop at the first range starting at or after the block's end.
    for (; nextToStart < byStart.size() && byStart[nextToStart].start < end; ++nextToStart)
        active.push_back (byStart[nextToStart]);

    for (const auto& range : active)
    {
        auto& level = levels[range.index];
        if ((int) level.size() < numChannels)
            level.resize ((size_t) numChannels);
        // A range 100..300 fed in blocks of 256 adds frames 100 to 255, then 256 to 299, read at
        // offsets 0 to 43 of the second block.
        const auto to = std::min (range.end, end);
        for (int ch = 0; ch < numChannels; ++ch)
            for (auto i = std::max (range.start, first); i < to; ++i)
                level[(size_t) ch].add (channels[ch][i - first]);
    }
    active.erase (std::remove_if (active.begin(), active.end(), [end] (const Pending& r) { return r.end <= end; }),
                  active.end());
    position = end;
}

std::vector<float> RangeLevels::getLevels() const
{
    std::vector<float> out;
    out.reserve (levels.size());
    for (const auto& level : levels)
        out.push_back (loudestLevel (level));
    return out;
}
