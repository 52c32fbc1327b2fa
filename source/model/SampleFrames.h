#pragma once

#include "JuceHeaders.h"

#include <cstdint>
#include <vector>

/** How recorded frames are held: recordings of 16 bits or fewer as 16-bit integers (half the
    memory of floats), wider ones as floats, which hold 24 bits exactly. */
enum class SampleWidth : std::uint8_t
{
    float32,
    int16
};

/** A 16-bit frame value reads as value / 32768: exactly the float a decoder gives for it, so a
    recording sounds bit for bit the same whichever way it is held. */
constexpr float int16Scale = 1.0f / 32768.0f;

inline float sampleValue (const float* data, std::int64_t i) noexcept
{
    return data[i];
}
inline float sampleValue (const std::int16_t* data, std::int64_t i) noexcept
{
    return (float) data[i] * int16Scale;
}

/** A read-only view of planar frames at their stored width; the memory belongs to whoever made
    the view. Cheap to copy only in the sense that it holds one pointer per channel: made on a
    loader thread, never on the audio thread. */
class SampleFrames
{
public:
    SampleFrames() = default;

    /** Frames [firstFrame, firstFrame + numFrames) of `channels`, each holding values of `width`. */
    SampleFrames (SampleWidth width, const void* const* channels, int numChannels, int firstFrame, int numFrames);

    /** A view of a float buffer's frames. */
    explicit SampleFrames (const juce::AudioBuffer<float>& buffer);

    int getNumChannels() const noexcept { return (int) channels.size(); }
    int getNumSamples() const noexcept { return numFrames; }
    SampleWidth getWidth() const noexcept { return width; }

    /** The channel's first frame, of the view's width. */
    const void* getChannel (int channel) const noexcept { return channels[(size_t) channel]; }
    const float* getFloatChannel (int channel) const noexcept
    {
        return width == SampleWidth::float32 ? static_cast<const float*> (getChannel (channel)) : nullptr;
    }

    float getSample (int channel, int frame) const noexcept
    {
        return width == SampleWidth::int16
                   ? sampleValue (static_cast<const std::int16_t*> (getChannel (channel)), frame)
                   : sampleValue (static_cast<const float*> (getChannel (channel)), frame);
    }

    /** The same view over frames [first, first + count). */
    SampleFrames slice (int first, int count) const;

    /** As the framework's buffer computes it, on the float values (the rule is RmsAccumulator's). */
    float getRMSLevel (int channel, int first, int count) const noexcept;

    /** The level of frames [first, first + count) by RmsAccumulator's rule: the loudest channel's. */
    float getLevel (int first, int count) const noexcept;

    /** Frames [first, first + count) of a channel as floats, into the start of one of `out`'s. */
    void copyTo (juce::AudioBuffer<float>& out, int channel, int outChannel, int first, int count) const;

private:
    SampleWidth width = SampleWidth::float32;
    std::vector<const void*> channels;
    int numFrames = 0;
};
