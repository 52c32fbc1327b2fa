#pragma once

#include <cstddef>

/** Zeroed memory in whole pages, straight from the system, for sample frames. On Linux these are
    anonymous mappings: they grow without copying, take advice about huge pages and give pages
    back while the rest stays. Elsewhere a portable stand-in keeps the same contract with the C
    heap (growing copies, advice is ignored, pages given back are zeroed instead).

    Threads: none of its own; the caller's rules for the memory hold (see SampleMemory). */
namespace PageMemory
{
/** The unit every size and offset below is rounded to. */
constexpr std::size_t pageBytes = 4096;

/** Reserves `bytes` (a multiple of pageBytes) of zeroed memory; null when it cannot be had. */
void* reserve (std::size_t bytes);

/** Moves a reservation to a new size, keeping its contents (new pages read as zeros); null when
    it cannot be had, and then the old one is still there. */
void* resize (void* memory, std::size_t oldBytes, std::size_t newBytes);

/** Gives a reservation back whole. */
void release (void* memory, std::size_t bytes);

/** Gives back the end of a reservation past `keptBytes`; the rest stays where it is. */
void shrink (void* memory, std::size_t bytes, std::size_t keptBytes);

/** Lets the system take back the pages of [offset, offset + bytes); they read as zeros until
    written again. */
void forget (void* memory, std::size_t offset, std::size_t bytes);

/** Advice about how the pages will be touched: all of them (`dense`: huge pages serve best) or a
    few here and there (never huge pages, which would turn kilobytes written into megabytes). */
void advise (void* memory, std::size_t bytes, bool dense);
} // namespace PageMemory
