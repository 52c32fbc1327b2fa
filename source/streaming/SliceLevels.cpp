#include "SliceLevels.h"

#include "loading/DecodedMonolith.h"
#include "model/RmsAccumulator.h"

bool measureSliceLevels (const juce::File& monolith, const std::vector<juce::Range<int>>& ranges,
                         std::vector<float>& levels, const FlacDecoding::Progress& keepGoing)
{
    std::vector<juce::Range<juce::int64>> wide;
    for (const auto r : ranges)
        wide.emplace_back (r.getStart(), r.getEnd());

    RangeLevels measuring (wide);
    const auto stretch = [&measuring] (const float* const* channels, int, int numFrames)
    {
        measuring.add (channels[0], numFrames);
        return true;
    };

    int numFrames = 0;
    if (! readMonolithInStretches (monolith, stretch, numFrames, keepGoing))
        return false;

    levels = measuring.getLevels();
    return true;
}
