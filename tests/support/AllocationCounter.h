#pragma once

#include <cstddef>

/** Counts global operator new and delete calls made by the current thread while a scope is
    open, so a test can prove a render call neither allocates nor frees. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    /** Allocations so far. */
    std::size_t count() const;

    /** Frees (of non-null pointers) so far. */
    std::size_t frees() const;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;
};
