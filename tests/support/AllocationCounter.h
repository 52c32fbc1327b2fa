#pragma once

#include <cstddef>

/** Counts global operator new calls made by the current thread while a scope is open, so a test
    can prove a render call allocates nothing. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    std::size_t count() const;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;
};
