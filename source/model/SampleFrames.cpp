/*
 * Makes views of planar frames at either stored width, and measures or copies them as floats. The
 * views hold pointers only, so the frames must outlive them.
 */
#include "SampleFrames.h"

#include "RmsAccumulator.h"

namespace
{
// Steps in frames, not bytes, hence the cast before adding: 10 frames are 20 bytes at 16 bits and
// 40 as floats.
const void* offsetBy (const void* channel, SampleWidth width, int frames) noexcept
{
    return width == SampleWidth::int16 ? (const void*) (static_cast<const std::int16_t*> (channel) + frames)
                                       : (const void*) (static_cast<const float*> (channel) + frames);
}
} // namespace

SampleFrames::SampleFrames (SampleWidth w, const void* const* sourceChannels, int numChannels, int firstFrame,
                            int frames)
    : width (w),
      numFrames (juce::jmax (0, frames))
{
    // Copies the pointers, so the caller's pointer array may go once this returns.
    for (int ch = 0; ch < numChannels; ++ch)
        channels.push_back (offsetBy (sourceChannels[ch], width, firstFrame));
}

SampleFrames::SampleFrames (const juce::AudioBuffer<float>& buffer)
    : SampleFrames (SampleWidth::float32, reinterpret_cast<const void* const*> (buffer.getArrayOfReadPointers()),
                    buffer.getNumChannels(), 0, buffer.getNumSamples())
{
}

SampleFrames SampleFrames::slice (int first, int count) const
{
    // Limits the start first, as the count's limit depends on it: in a view of 100 frames, slice
    // (90, 20) gives frames 90 to 99.
    first = juce::jlimit (0, numFrames, first);
    return SampleFrames (width, channels.data(), getNumChannels(), first, juce::jlimit (0, numFrames - first, count));
}

// Neither the channel nor the frames are checked against the view; the caller keeps them inside
// it. A count of 0 gives 0.
float SampleFrames::getRMSLevel (int channel, int first, int count) const noexcept
{
    RmsAccumulator rms;
    for (int i = first; i < first + count; ++i)
        rms.add (getSample (channel, i));
    return rms.getLevel();
}

// Channels are measured apart, so levels of 0.5 and 0 give 0.5, not an average.
float SampleFrames::getLevel (int first, int count) const noexcept
{
    float level = 0.0f;
    for (int ch = 0; ch < getNumChannels(); ++ch)
        level = juce::jmax (level, getRMSLevel (ch, first, count));
    return level;
}

// `out` must already have room for `count` frames, as it is not resized here.
void SampleFrames::copyTo (juce::AudioBuffer<float>& out, int channel, int outChannel, int first, int count) const
{
    auto* dest = out.getWritePointer (outChannel);
    for (int i = 0; i < count; ++i)
        dest[i] = getSample (channel, first + i);
}
