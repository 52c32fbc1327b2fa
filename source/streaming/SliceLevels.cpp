#include "SliceLevels.h"

#include "loading/DecodedMonolith.h"

#include <numeric>

bool measureSliceLevels (const juce::File& monolith, const std::vector<juce::Range<int>>& ranges,
                         std::vector<float>& levels, const FlacDecoding::Progress& keepGoing)
{
    std::vector<size_t> order (ranges.size());
    std::iota (order.begin(), order.end(), (size_t) 0);
    std::sort (order.begin(), order.end(),
               [&] (size_t a, size_t b) { return ranges[a].getStart() < ranges[b].getStart(); });

    std::vector<double> sums (ranges.size(), 0.0);
    size_t firstOpen = 0; // ranges before it (in start order) have ended
    int position = 0;

    const auto stretch = [&] (const float* const* channels, int, int numFrames)
    {
        const auto* values = channels[0];
        const int end = position + numFrames;
        while (firstOpen < order.size() && ranges[order[firstOpen]].getEnd() <= position)
            ++firstOpen;

        for (auto k = firstOpen; k < order.size() && ranges[order[k]].getStart() < end; ++k)
        {
            const auto r = ranges[order[k]].getIntersectionWith ({ position, end });
            auto& sum = sums[order[k]];
            // As the decoded monolith is measured: float squares summed in a double, in order.
            for (int i = r.getStart(); i < r.getEnd(); ++i)
            {
                const float v = values[i - position];
                sum += v * v;
            }
        }
        position = end;
        return true;
    };

    int numFrames = 0;
    if (! readMonolithInStretches (monolith, stretch, numFrames, keepGoing))
        return false;

    levels.assign (ranges.size(), 0.0f);
    for (size_t i = 0; i < ranges.size(); ++i)
    {
        const auto count = ranges[i].getIntersectionWith ({ 0, numFrames }).getLength();
        levels[i] = count > 0 ? (float) std::sqrt (sums[i] / count) : 0.0f;
    }
    return true;
}
