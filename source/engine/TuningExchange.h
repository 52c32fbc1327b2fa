#pragma once

#include "model/TuningTable.h"

#include <atomic>

/** Hands tuning tables from the message thread to the audio thread without a lock: three tables
    allocated with it, one the audio thread reads, one the message thread writes, and one between
    them that an atomic exchange of indices passes on. Neither side ever waits, allocates or
    frees; the audio thread reads the newest table published before it looked.

    Threads: `publish` on one writer thread at a time (the message thread); `acquire` and
    `current` on the audio thread (or a thread holding the render lock). */
class TuningExchange
{
public:
    TuningExchange();

    /** Copies the table into the free slot and offers it to the audio thread. */
    void publish (const TuningTable& table) noexcept;

    /** Takes the newest published table, when there is one, and returns the table to play. */
    const TuningTable& acquire() noexcept;

    /** The table the last `acquire` returned. */
    const TuningTable& current() const noexcept { return slots[(size_t) front]; }

private:
    static constexpr int fresh = 4; // set on `middle` by a publish the audio thread has not taken

    std::array<TuningTable, 3> slots;

    //--- Both threads: the slot between them, and whether it is newer than the audio thread's.
    std::atomic<int> middle { 1 };

    //--- Audio thread.
    int front = 0;

    //--- Writer.
    int back = 2;
    std::uint32_t published = 0;
};
