#include "Dampers.h"

#include <array>

namespace kit::import
{
int highestDamperKeyOf (const SourceInstrument& source)
{
    constexpr double severalTimes = 3.0;

    // Per key, the shortest and the longest release of the notes its key plays.
    std::array<double, 128> shortest, longest;
    shortest.fill (-1.0);
    longest.fill (-1.0);
    for (const auto& r : source.regions)
    {
        if (r.release || r.pedal != Region::Pedal::none)
            continue;
        for (int key = juce::jmax (0, r.loKey); key <= juce::jmin (127, r.hiKey); ++key)
        {
            shortest[(size_t) key] = shortest[(size_t) key] < 0.0
                                         ? r.releaseSeconds
                                         : juce::jmin (shortest[(size_t) key], r.releaseSeconds);
            longest[(size_t) key] = juce::jmax (longest[(size_t) key], r.releaseSeconds);
        }
    }

    // The lowest key from which every played key up releases several times longer than any below.
    double longestBelow = -1.0;
    std::array<double, 129> shortestFrom;
    shortestFrom[128] = 1.0e300;
    for (int key = 127; key >= 0; --key)
        shortestFrom[(size_t) key] = shortest[(size_t) key] < 0.0
                                         ? shortestFrom[(size_t) key + 1]
                                         : juce::jmin (shortestFrom[(size_t) key + 1], shortest[(size_t) key]);
    for (int key = 0; key < 128; ++key)
    {
        if (longestBelow > 0.0 && shortest[(size_t) key] >= 0.0
            && shortestFrom[(size_t) key] >= severalTimes * longestBelow)
            return key - 1;
        longestBelow = juce::jmax (longestBelow, longest[(size_t) key]);
    }
    return -1;
}
} // namespace kit::import
