/*
 * Keeps one page mapping per channel, all of the same length. That length is not stored but worked
 * out by bytesFor from the capacity and the sample width, so these two must match the mappings
 * whenever one is resized, shrunk or released. Reserving comes first; viewing, forgetting and
 * trimming then stay within the capacity.
 */
#include "SampleMemory.h"

#include "platform/PageMemory.h"

#include <limits>

size_t SampleMemory::bytesFor (juce::int64 frames) const noexcept
{
    const auto pageBytes = PageMemory::pageBytes;
    const auto bytes = (size_t) frames * (width == SampleWidth::int16 ? sizeof (std::int16_t) : sizeof (float));
    // Rounds up to whole pages: with pages of 4096 bytes, 3000 frames of 16 bits are 6000 bytes
    // and take 8192.
    return (bytes + pageBytes - 1) / pageBytes * pageBytes;
}

SampleFrames SampleMemory::view (int frames) const
{
    return SampleFrames (width, channels.data(), getNumChannels(), 0,
                         (int) juce::jlimit ((juce::int64) 0, capacity, (juce::int64) frames));
}

SampleMemory::~SampleMemory()
{
    for (auto* channel : channels)
        PageMemory::release (channel, bytesFor (capacity));
}

bool SampleMemory::reserve (int numChannels, juce::int64 frames, SampleWidth sampleWidth, Paging pagingWanted)
{
    if (! channels.empty() && (numChannels != getNumChannels() || sampleWidth != width))
        return false;

    if (frames <= capacity)
        return true;

    // The upper limit keeps each frame count within the int that view takes.
    if (numChannels <= 0 || frames <= 0 || frames > std::numeric_limits<int>::max())
        return false;

    // Set before bytesFor is called, which reads it. Once channels exist, the check above has made
    // sure it does not change.
    width = sampleWidth;
    if (channels.empty())
        paging = pagingWanted;

    const auto newBytes = bytesFor (frames);
    std::vector<void*> grown;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        // Growing may move a mapping, so channel pointers fetched earlier must be fetched again.
        void* mapping = channels.empty() ? PageMemory::reserve (newBytes)
                                         : PageMemory::resize (channels[(size_t) ch], bytesFor (capacity), newBytes);

        // On a first call the mappings made so far are released; later, those already grown are
        // resized back to what the old capacity stands for.
        if (mapping == nullptr)
        {
            // Channels already grown keep their new size; the smaller capacity still holds for all.
            for (size_t i = 0; i < grown.size(); ++i)
                if (channels.empty())
                    PageMemory::release (grown[i], newBytes);
                else
                    channels[i] = PageMemory::resize (grown[i], newBytes, bytesFor (capacity));
            return false;
        }

        PageMemory::advise (mapping, newBytes, paging == Paging::dense);
        grown.push_back (mapping);
    }

    channels = std::move (grown);
    capacity = frames;
    return true;
}

void SampleMemory::forget (juce::int64 first, juce::int64 count)
{
    first = juce::jlimit ((juce::int64) 0, capacity, first);
    const auto end = juce::jlimit (first, capacity, first + count);
    const auto valueBytes = (juce::int64) (width == SampleWidth::int16 ? sizeof (std::int16_t) : sizeof (float));
    const auto pageBytes = (juce::int64) PageMemory::pageBytes;
    // The start is rounded up and the end down, to spare frames outside. With 4096-byte pages and
    // floats, frames 1000 to 3100 are bytes 4000 to 12400, and 4096 to 12288 goes back.
    const auto from = (first * valueBytes + pageBytes - 1) / pageBytes * pageBytes;
    const auto to = end * valueBytes / pageBytes * pageBytes;
    if (to <= from)
        return;

    for (auto* channel : channels)
        PageMemory::forget (channel, (size_t) from, (size_t) (to - from));
}

void SampleMemory::trim (juce::int64 frames)
{
    frames = juce::jlimit ((juce::int64) 0, capacity, frames);
    // Trimming to 0 frames changes nothing, nor does an end on the same last page: the capacity
    // then stays as it was.
    if (channels.empty() || bytesFor (frames) == bytesFor (capacity) || frames == 0)
        return;

    // The pages past the new end go back; the mapping itself stays where it is.
    for (auto* channel : channels)
        PageMemory::shrink (channel, bytesFor (capacity), bytesFor (frames));

    // Changed only after the loop, which needs the old capacity for the mappings' present size.
    capacity = frames;
}
