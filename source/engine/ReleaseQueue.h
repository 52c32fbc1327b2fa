#pragma once

#include "model/JuceHeaders.h"

#include <atomic>
#include <vector>

/** Lets the audio thread give up a reference without ever freeing what it refers to: when the
    reference is the last one, the object waits here until another thread collects it. Points and
    sample data reach that state only when a mapping change drops them while they still sound. */
class ReleaseQueue
{
public:
    explicit ReleaseQueue (int capacity);
    ~ReleaseQueue();

    //--- Audio thread, or a thread holding the render lock (one producer at a time).

    /** Clears `ref`; parks the object here instead of freeing it when `ref` was its last holder.
        Only a full queue frees it in place (counted in overflows()). Other threads drop such
        references only while holding the render lock, so the count cannot fall behind our back. */
    template <typename ObjectType>
    void release (juce::ReferenceCountedObjectPtr<ObjectType>& ref) noexcept
    {
        auto* object = ref.get();

        if (object != nullptr && object->getReferenceCount() == 1)
        {
            juce::ReferenceCountedObject* base = object;
            base->incReferenceCount();

            if (! park (base))
            {
                base->decReferenceCountWithoutDeleting();
                overflowCount.fetch_add (1, std::memory_order_relaxed);
            }
        }

        ref = nullptr;
    }

    //--- Any thread but the audio thread.

    /** Drops every parked reference, freeing the objects here. */
    void collect();

    int pending() const noexcept { return fifo.getNumReady(); }
    int overflows() const noexcept { return overflowCount.load (std::memory_order_relaxed); }

private:
    bool park (juce::ReferenceCountedObject* object) noexcept;

    juce::AbstractFifo fifo;
    std::vector<juce::ReferenceCountedObject*> slots;
    juce::CriticalSection collectLock;
    std::atomic<int> overflowCount { 0 };

    JUCE_DECLARE_NON_COPYABLE (ReleaseQueue)
};
