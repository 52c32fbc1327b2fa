#include "SlicePreparation.h"

namespace kit::import
{
SlicePlan planSlice (const Region& region, const Recording& recording)
{
    const int total = recording.audio.getNumSamples();
    SlicePlan plan;
    plan.end = region.end < 0 ? total : juce::jlimit (0, total, region.end);
    plan.start = juce::jlimit (0, plan.end, region.start);

    plan.looped = region.loop && region.loopStart >= plan.start && region.loopEnd <= plan.end
                  && region.loopEnd - region.loopStart >= 2;
    if (plan.looped)
    {
        plan.loopStart = region.loopStart;
        plan.period = region.loopEnd - region.loopStart;
        plan.repeats = (shortestLoopFrames + plan.period - 1) / plan.period;
    }
    return plan;
}

juce::Range<int> appendSlice (MonolithBuilder& monolith, const SlicePlan& plan, const Recording& recording)
{
    const auto& audio = recording.audio;
    if (! plan.looped)
        return monolith.append (audio, plan.start, plan.end - plan.start);

    auto range = monolith.append (audio, plan.start, plan.loopStart - plan.start + plan.period);
    for (int i = 1; i < plan.repeats; ++i)
        range = range.getUnionWith (monolith.append (audio, plan.loopStart, plan.period));

    // The guard continues the loop: its start again, or the loop itself when shorter.
    for (int written = 0; written < SlicePlan::guardFrames;)
    {
        const int n = juce::jmin (plan.period, SlicePlan::guardFrames - written);
        range = range.getUnionWith (monolith.append (audio, plan.loopStart, n));
        written += n;
    }
    return range;
}
} // namespace kit::import
