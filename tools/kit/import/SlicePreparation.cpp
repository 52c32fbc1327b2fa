#include "SlicePreparation.h"

namespace kit::import
{
namespace
{
juce::AudioBuffer<float> framesOf (const juce::AudioBuffer<float>& audio, int start, int length)
{
    juce::AudioBuffer<float> out (audio.getNumChannels(), juce::jmax (0, length));
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        out.copyFrom (ch, 0, audio, ch, start, length);
    return out;
}

/** The source's level envelope at time t: full, then falling in decibels to the sustain level. */
float envelopeAt (const Region& r, double t)
{
    if (r.decaySeconds <= 0.0 || t <= r.holdSeconds)
        return 1.0f;
    const double db = juce::jmax (r.sustainDb, -100.0 * (t - r.holdSeconds) / r.decaySeconds);
    return juce::Decibels::decibelsToGain ((float) db, -200.0f);
}
} // namespace

PreparedSlice prepareSlice (const Region& region, const Recording& recording)
{
    const auto& audio = recording.audio;
    const int total = audio.getNumSamples();
    const int end = region.end < 0 ? total : juce::jlimit (0, total, region.end);
    const int start = juce::jlimit (0, end, region.start);

    PreparedSlice slice;
    const bool loopFits = region.loop && region.loopStart >= start && region.loopEnd <= end
                          && region.loopEnd - region.loopStart >= 2;
    if (! loopFits)
    {
        slice.audio = framesOf (audio, start, end - start);
        return slice;
    }

    const int period = region.loopEnd - region.loopStart;
    const int repeats = (shortestLoopFrames + 100 + period - 1) / period;
    const int unrolled = period * repeats;
    const double rate = recording.sampleRate;

    // Where the source fades, play the loop until the fade has reached its floor, then loop there.
    const double fadeSeconds = region.decaySeconds > 0.0
                                   ? region.holdSeconds
                                         + region.decaySeconds * juce::jmin (1.0, -region.sustainDb / 100.0)
                                   : 0.0;
    const int lead = region.loopStart - start;
    // Without a fade the loop still plays for a while, so a note sounds on with the instrument's
    // loop tails switched off.
    const int playFrames = (int) (juce::jmin (20.0, fadeSeconds > 0.0 ? fadeSeconds : sustainedSeconds) * rate);
    const int passes = juce::jmax (1, (playFrames - lead + unrolled - 1) / unrolled);

    slice.crossfade = juce::jmin (unrolled / 2, (int) (0.03 * rate));
    const int guard = slice.crossfade + 2;
    slice.loopStart = lead + passes * unrolled;
    slice.loopEnd = slice.loopStart + unrolled;
    slice.looped = true;

    const int length = slice.loopEnd + guard;
    slice.audio.setSize (audio.getNumChannels(), length);
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        auto* out = slice.audio.getWritePointer (ch);
        const auto* in = audio.getReadPointer (ch);
        for (int i = 0; i < length; ++i)
            out[i] = i < lead ? in[start + i] : in[region.loopStart + (i - lead) % period];
    }

    if (region.decaySeconds > 0.0)
    {
        // The looped part holds the level the fade reaches at the loop start.
        for (int i = 0; i < length; ++i)
        {
            const float g = envelopeAt (region, juce::jmin (i, slice.loopStart) / rate);
            for (int ch = 0; ch < audio.getNumChannels(); ++ch)
                slice.audio.getWritePointer (ch)[i] *= g;
        }
    }

    return slice;
}
} // namespace kit::import
