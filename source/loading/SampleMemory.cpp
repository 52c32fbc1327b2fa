#include "SampleMemory.h"

#include <sys/mman.h>

namespace
{
void* mapOrNull (void* mapping)
{
    return mapping == MAP_FAILED ? nullptr : mapping;
}
} // namespace

size_t SampleMemory::bytesFor (juce::int64 frames) const noexcept
{
    const auto pageBytes = (size_t) 4096;
    const auto bytes = (size_t) frames * (width == SampleWidth::int16 ? sizeof (std::int16_t) : sizeof (float));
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
        munmap (channel, bytesFor (capacity));
}

bool SampleMemory::reserve (int numChannels, juce::int64 frames, SampleWidth sampleWidth)
{
    if (! channels.empty() && (numChannels != getNumChannels() || sampleWidth != width))
        return false;

    if (frames <= capacity)
        return true;

    if (numChannels <= 0 || frames <= 0 || frames > std::numeric_limits<int>::max())
        return false;

    width = sampleWidth;

    const auto newBytes = bytesFor (frames);
    std::vector<void*> grown;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        void* mapping = channels.empty()
                            ? mapOrNull (mmap (nullptr, newBytes, PROT_READ | PROT_WRITE,
                                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0))
                            : mapOrNull (mremap (channels[(size_t) ch], bytesFor (capacity), newBytes, MREMAP_MAYMOVE));

        if (mapping == nullptr)
        {
            // Channels already grown keep their new size; the smaller capacity still holds for all.
            for (size_t i = 0; i < grown.size(); ++i)
                if (channels.empty())
                    munmap (grown[i], newBytes);
                else
                    channels[i] = mremap (grown[i], newBytes, bytesFor (capacity), MREMAP_MAYMOVE);
            return false;
        }

        madvise (mapping, newBytes, MADV_HUGEPAGE); // advice only: without it, plain pages serve
        grown.push_back (mapping);
    }

    channels = std::move (grown);
    capacity = frames;
    return true;
}

void SampleMemory::trim (juce::int64 frames)
{
    frames = juce::jlimit ((juce::int64) 0, capacity, frames);
    if (channels.empty() || bytesFor (frames) == bytesFor (capacity) || frames == 0)
        return;

    for (auto& channel : channels)
        if (auto* shrunk = mapOrNull (mremap (channel, bytesFor (capacity), bytesFor (frames), 0)))
            channel = shrunk;

    capacity = frames;
}
