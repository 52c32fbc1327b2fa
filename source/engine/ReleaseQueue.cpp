/*
 * Parks references in a fixed ring, which one producer fills without locking and collectors empty
 * under a lock.
 */
#include "ReleaseQueue.h"

ReleaseQueue::ReleaseQueue (int capacity) : fifo (capacity), slots ((size_t) capacity, nullptr) {}

ReleaseQueue::~ReleaseQueue()
{
    collect();
}

bool ReleaseQueue::park (juce::ReferenceCountedObject* object) noexcept
{
    const auto scope = fifo.write (1);

    // The fifo keeps one slot free, so a capacity of 1024 parks at most 1023 objects.
    if (scope.blockSize1 + scope.blockSize2 == 0)
        return false;

    slots[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = object;
    return true;
}

void ReleaseQueue::collect()
{
    const juce::ScopedLock sl (collectLock);

    fifo.read (fifo.getNumReady()).forEach ([this] (int index)
    {
        auto*& object = slots[(size_t) index];
        object->decReferenceCount();
        object = nullptr;
    });
}
