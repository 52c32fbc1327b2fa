#include "SampleMemory.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>

namespace
{
void* mapOrNull (void* mapping)
{
    return mapping == MAP_FAILED ? nullptr : mapping;
}

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUELLIN_THREAD_SANITIZER 1
#endif
#endif

// Moves a mapping to a new size, keeping its contents. ThreadSanitizer does not follow mremap: the
// pages moved keep no history and the range they land in keeps an old owner's, so a later write
// there reads as a race with a thread long gone. Under it the move is a fresh mapping and a copy.
void* moveMapping (void* mapping, size_t oldBytes, size_t newBytes)
{
#if QUELLIN_THREAD_SANITIZER
    auto* moved = mapOrNull (
        mmap (nullptr, newBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
    if (moved != nullptr)
    {
        std::memcpy (moved, mapping, std::min (oldBytes, newBytes));
        munmap (mapping, oldBytes);
    }
    return moved;
#else
    return mapOrNull (mremap (mapping, oldBytes, newBytes, MREMAP_MAYMOVE));
#endif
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

bool SampleMemory::reserve (int numChannels, juce::int64 frames, SampleWidth sampleWidth, Paging pagingWanted)
{
    if (! channels.empty() && (numChannels != getNumChannels() || sampleWidth != width))
        return false;

    if (frames <= capacity)
        return true;

    if (numChannels <= 0 || frames <= 0 || frames > std::numeric_limits<int>::max())
        return false;

    width = sampleWidth;
    if (channels.empty())
        paging = pagingWanted;

    const auto newBytes = bytesFor (frames);
    std::vector<void*> grown;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        void* mapping = channels.empty() ? mapOrNull (mmap (nullptr, newBytes, PROT_READ | PROT_WRITE,
                                                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0))
                                         : moveMapping (channels[(size_t) ch], bytesFor (capacity), newBytes);

        if (mapping == nullptr)
        {
            // Channels already grown keep their new size; the smaller capacity still holds for all.
            for (size_t i = 0; i < grown.size(); ++i)
                if (channels.empty())
                    munmap (grown[i], newBytes);
                else
                    channels[i] = moveMapping (grown[i], newBytes, bytesFor (capacity));
            return false;
        }

        // Advice only: without it, plain pages serve. A sparse mapping must not get huge pages:
        // a few kilobytes written would each become two megabytes of memory.
        madvise (mapping, newBytes, paging == Paging::dense ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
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
    const juce::int64 pageBytes = 4096;
    const auto from = (first * valueBytes + pageBytes - 1) / pageBytes * pageBytes;
    const auto to = end * valueBytes / pageBytes * pageBytes;
    if (to <= from)
        return;

    for (auto* channel : channels)
        madvise (static_cast<char*> (channel) + from, (size_t) (to - from), MADV_DONTNEED);
}

void SampleMemory::trim (juce::int64 frames)
{
    frames = juce::jlimit ((juce::int64) 0, capacity, frames);
    if (channels.empty() || bytesFor (frames) == bytesFor (capacity) || frames == 0)
        return;

    // The pages past the new end go back; the mapping itself stays where it is.
    for (auto* channel : channels)
        munmap (static_cast<char*> (channel) + bytesFor (frames), bytesFor (capacity) - bytesFor (frames));

    capacity = frames;
}
