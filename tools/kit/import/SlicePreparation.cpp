/*
 * Plans which frames of a recording a region needs, then copies them. planSlice clamps the region
 * to the recording, and sliceAudio relies on that to fill exactly plan.length() frames: the
 * lead-in, the repeated loop and the guard.
 */
#include "SlicePreparation.h"

namespace kit::import
{
SlicePlan planSlice (const Region& region, const Recording& recording)
{
    const int total = recording.numFrames();
    SlicePlan plan;
    plan.end = region.end < 0 ? total : juce::jlimit (0, total, region.end);
    plan.start = juce::jlimit (0, plan.end, region.start);

    // A loop that leaves the played stretch or is shorter than two frames is dropped, and the
    // region plays once from start to end.
    plan.looped = region.loop && region.loopStart >= plan.start && region.loopEnd <= plan.end
                  && region.loopEnd - region.loopStart >= 2;
    if (plan.looped)
    {
        plan.loopStart = region.loopStart;
        plan.period = region.loopEnd - region.loopStart;
        // This rounds up: if the shortest loop were 1000 frames, a period of 300 would give 1299 /
        // 300 = 4 repeats, 1200 frames.
        plan.repeats = (shortestLoopFrames + plan.period - 1) / plan.period;
        plan.guard = juce::jmax (SlicePlan::guardFrames, juce::jmin (region.loopCrossfade, plan.period * plan.repeats));
    }
    return plan;
}

juce::AudioBuffer<float> sliceAudio (const SlicePlan& plan, const juce::AudioBuffer<float>& audio, int channels)
{
    juce::AudioBuffer<float> out (channels, plan.length());
    int written = 0;
    const auto copy = [&] (int start, int frames)
    {
        for (int ch = 0; ch < channels; ++ch)
            out.copyFrom (ch, written, audio, juce::jmin (ch, audio.getNumChannels() - 1), start, frames);
        written += frames;
    };

    if (! plan.looped)
    {
        copy (plan.start, plan.end - plan.start);
        return out;
    }

    // This copy holds the lead-in and the loop's first pass, so the repeats below count from 1.
    copy (plan.start, plan.loopStart - plan.start + plan.period);
    for (int i = 1; i < plan.repeats; ++i)
        copy (plan.loopStart, plan.period);

    // The guard continues the loop: its start again, or the loop itself when shorter.
    for (int guard = 0; guard < plan.guard;)
    {
        // With a period of 300 and a guard of 500, the copies are 300 and then 200 frames.
        const int n = juce::jmin (plan.period, plan.guard - guard);
        copy (plan.loopStart, n);
        guard += n;
    }
    return out;
}
} // namespace kit::import
