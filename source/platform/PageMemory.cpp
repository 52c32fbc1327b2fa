#include "PageMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// QUELLIN_PORTABLE_PAGE_MEMORY builds the stand-in on Linux too, so that it is tried where it is not
// the one in use.
#if defined(__linux__) && ! QUELLIN_PORTABLE_PAGE_MEMORY
#define QUELLIN_LINUX_PAGES 1
#include <sys/mman.h>
#endif

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUELLIN_THREAD_SANITIZER 1
#endif
#endif

namespace PageMemory
{
#if QUELLIN_LINUX_PAGES
namespace
{
void* mapOrNull (void* mapping)
{
    return mapping == MAP_FAILED ? nullptr : mapping;
}

void* mapFresh (std::size_t bytes)
{
    return mapOrNull (
        mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
}
} // namespace

void* reserve (std::size_t bytes)
{
    return mapFresh (bytes);
}

// ThreadSanitizer does not follow mremap: the pages moved keep no history and the range they land
// in keeps an old owner's, so a later write there reads as a race with a thread long gone. Under
// it the move is a fresh mapping and a copy.
void* resize (void* memory, std::size_t oldBytes, std::size_t newBytes)
{
#if QUELLIN_THREAD_SANITIZER
    auto* moved = mapFresh (newBytes);
    if (moved != nullptr)
    {
        std::memcpy (moved, memory, std::min (oldBytes, newBytes));
        munmap (memory, oldBytes);
    }
    return moved;
#else
    return mapOrNull (mremap (memory, oldBytes, newBytes, MREMAP_MAYMOVE));
#endif
}

void release (void* memory, std::size_t bytes)
{
    munmap (memory, bytes);
}

void shrink (void* memory, std::size_t bytes, std::size_t keptBytes)
{
    munmap (static_cast<char*> (memory) + keptBytes, bytes - keptBytes);
}

void forget (void* memory, std::size_t offset, std::size_t bytes)
{
    madvise (static_cast<char*> (memory) + offset, bytes, MADV_DONTNEED);
}

void advise (void* memory, std::size_t bytes, bool dense)
{
    // Advice only: without it, plain pages serve.
    madvise (memory, bytes, dense ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
}

#else // The portable stand-in: the C heap, page-aligned.

void* reserve (std::size_t bytes)
{
    void* memory = std::aligned_alloc (pageBytes, bytes);
    if (memory != nullptr)
        std::memset (memory, 0, bytes);
    return memory;
}

void* resize (void* memory, std::size_t oldBytes, std::size_t newBytes)
{
    void* moved = reserve (newBytes);
    if (moved != nullptr)
    {
        std::memcpy (moved, memory, std::min (oldBytes, newBytes));
        std::free (memory);
    }
    return moved;
}

void release (void* memory, std::size_t)
{
    std::free (memory);
}

// The heap cannot give back the end of a block in place: it stays until the whole goes.
void shrink (void*, std::size_t, std::size_t) {}

void forget (void* memory, std::size_t offset, std::size_t bytes)
{
    std::memset (static_cast<char*> (memory) + offset, 0, bytes);
}

void advise (void*, std::size_t, bool) {}

#endif
} // namespace PageMemory
