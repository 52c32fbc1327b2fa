/*
 * Replaces the global allocation operators with malloc-backed ones that add to per-thread counters
 * while a scope object is open. The constructor zeroes both counters and then sets the flag; the
 * destructor only clears the flag. The flag and totals belong to the thread, not to the object, so
 * two scopes on one thread must not overlap: the inner one would restart the outer one's totals
 * and end its counting.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

// ThreadSanitizer's runtime defines the allocation operators itself, and two definitions do not
// link: under it nothing is counted (the plain build counts; this one looks for races).
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUELLIN_KEEP_RUNTIME_ALLOCATORS 1
#endif
#endif

namespace
{
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
thread_local std::size_t deallocations = 0;

[[maybe_unused]] void* allocate (std::size_t size)
{
    // Counted before malloc runs, so a request that then fails is counted too.
    if (counting)
        ++allocations;

    // malloc may return null for zero bytes, which operator new must not do, so an empty request
    // takes one byte.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

#ifndef QUELLIN_KEEP_RUNTIME_ALLOCATORS
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    if (counting)
        ++allocations;
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    if (counting)
        ++allocations;
    return std::malloc (size == 0 ? 1 : size);
}
namespace
{
void deallocate (void* p) noexcept
{
    // Deleting null is legal and releases nothing, so it is not counted.
    if (counting && p != nullptr)
        ++deallocations;

    std::free (p);
}
} // namespace

void operator delete (void* p) noexcept { deallocate (p); }
void operator delete[] (void* p) noexcept { deallocate (p); }
void operator delete (void* p, std::size_t) noexcept { deallocate (p); }
void operator delete[] (void* p, std::size_t) noexcept { deallocate (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { deallocate (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { deallocate (p); }
#endif

AllocationCounter::AllocationCounter()
{
    allocations = 0;
    deallocations = 0;
    counting = true;
}

AllocationCounter::~AllocationCounter()
{
    counting = false;
}

std::size_t AllocationCounter::count() const
{
    return allocations;
}

std::size_t AllocationCounter::frees() const
{
    return deallocations;
}
