#pragma once

#include <atomic>
#include <cstdint>

/** One stretch of a streamed monolith (a recording, or recordings that overlap), as its voices
    and the disk thread share it. Its first `head` frames are read when the set opens and stay;
    the rest is decoded ahead of the voices that play it, and given back when none has for a
    while and memory is wanted.

    The audio thread reads frames [0, ready) only. Before a voice's first read it counts itself
    in `users` and then reads `ready`; the disk thread lowers `ready` before it looks at `users`
    and gives frames back only when it saw none. Both sides use sequentially consistent order
    for that pair, so either the voice sees the lowered `ready` or the disk thread sees the voice. */
struct SliceStream
{
    //--- Fixed once the set is open.
    int first = 0;                                   // the monolith's frame this stretch starts at
    int count = 0;                                   // its frames
    int head = 0;                                    // frames kept from the open on
    std::atomic<std::int64_t>* lateFrames = nullptr; // the monolith's count of frames played late
    std::atomic<std::uint32_t>* starts = nullptr;    // the monolith's count of voices counted in

    //--- Audio thread writes, disk thread reads.
    std::atomic<int> users { 0 };  // voices playing it
    std::atomic<int> needed { 0 }; // the furthest frame a voice will read soon, plus read-ahead

    //--- Disk thread writes, audio thread reads.
    std::atomic<int> ready { 0 };      // frames [0, ready) hold their values
    std::atomic<bool> ended { false }; // no frame past `ready` will come: the data ended or failed

    //--- Disk thread only.
    std::int64_t lastHeard = 0; // the disk thread's tick when a voice last played it
    int reader = -1;            // the decoder that last read it, which may still stand where it stopped

    /** Counts a voice in before its first read (see above), and tells the disk thread a note started. */
    void countIn() noexcept
    {
        users.fetch_add (1, std::memory_order_seq_cst);
        if (starts != nullptr)
            starts->fetch_add (1, std::memory_order_release); // after `users`, for a reader that sees it
    }

    /** Asks for frames up to `frame` (exclusive); a voice calls it every block it plays. */
    void need (int frame) noexcept
    {
        auto current = needed.load (std::memory_order_relaxed);
        while (frame > current && ! needed.compare_exchange_weak (current, frame, std::memory_order_relaxed))
        {
        }
    }
};
