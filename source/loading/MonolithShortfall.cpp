/*
 * Works out which recordings a decoded monolith cannot play whole and says so in one sentence. The
 * slices are reduced to distinct recordings, then each is checked against the decoded length and,
 * through a binary search, against the missing stretches. Ranges are half open: the end frame is
 * not part of them.
 */
#include "MonolithShortfall.h"

#include <algorithm>
#include <set>

namespace MonolithShortfall
{
juce::Range<int> firstMissingIn (juce::Range<int> slice, const FlacDecoding::MissingFrames& missing)
{
    // Sorted, disjoint stretches have sorted ends too, so this finds the first one ending after
    // the slice starts. For slice 100-200 with 50-100 and 150-160 missing, the first ends at 100
    // and is passed over; the second is returned.
    const auto it = std::upper_bound (missing.begin(), missing.end(), slice.getStart(),
                                      [] (int frame, juce::Range<int> m) { return frame < m.getEnd(); });
    return it != missing.end() && it->getStart() < slice.getEnd() ? *it : juce::Range<int>();
}

juce::String describe (const juce::String& fileName, int decodedFrames, const FlacDecoding::MissingFrames& missing,
                       const std::vector<juce::Range<int>>& slices)
{
    // Points sharing a slice share its frames: each recording counts once.
    std::set<std::pair<int, int>> recordings;
    for (const auto s : slices)
        if (! s.isEmpty())
            recordings.emplace (s.getStart(), s.getEnd());

    int lacking = 0, reach = 0;
    std::set<std::pair<int, int>> holes;
    for (const auto& [start, end] : recordings)
    {
        const auto hole = firstMissingIn ({ start, end }, missing);
        if (! hole.isEmpty())
            holes.emplace (hole.getStart(), hole.getEnd());
        if (end > decodedFrames || ! hole.isEmpty())
            ++lacking;
        reach = std::max (reach, end);
    }
    if (lacking == 0)
        return {};

    // At least one part follows: a lacking recording either ends past decodedFrames, which lifts
    // reach above it, or has left a hole.
    juce::StringArray parts;
    if (reach > decodedFrames)
        parts.add ("it ends at frame " + juce::String (decodedFrames) + ", its recordings reach frame "
                   + juce::String (reach));
    if (! holes.empty())
        parts.add ("frames " + juce::String (holes.begin()->first) + " to " + juce::String (holes.begin()->second)
                   + " do not decode"
                   + (holes.size() > 1 ? " (and " + juce::String ((int) holes.size() - 1) + " more stretches)"
                                       : juce::String()));

    // What matters first: the foot of a set's button has room for little more than that.
    return "\"" + fileName + "\" lacks frames for " + juce::String (lacking) + " of its "
           + juce::String ((int) recordings.size())
           + " recordings, which play silent or cut short there: " + parts.joinIntoString ("; ");
}
} // namespace MonolithShortfall
