#pragma once

#include <array>
#include <atomic>

/** Room for one stretch of a sample player's staged render: the read positions, the frames read
    at them, then the voice's output before it is mixed in. One per synthesizer, made with it
    (rendering never allocates); its players use it one after another. Audio thread, or a thread
    holding the render lock. */
struct PlayerScratch
{
    static constexpr int frames = 512;

    /** Consecutive frames whose positions step by one ratio with no wrap or turn between them. */
    struct Span
    {
        int first = 0, count = 0;
        double ratio = 0.0;
    };

    double positions[frames];
    Span spans[frames];
    int numSpans = 0;

    float left[frames], right[frames];         // the frames read, then the voice's output
    float pairLeft[frames], pairRight[frames]; // a further channel pair's frames, before they join
};

/** The level of each channel pair of a recording (its microphones: close, player, room) in a
    point's sound: pair k is channels 2k and 2k + 1, or a lone last channel. Written by the message
    thread, read by the audio thread once a block (each gain on its own: a pair's level moving
    between two reads is heard a block later). */
struct ChannelPairGains
{
    static constexpr int maxPairs = 4; // recordings of up to 8 channels

    std::array<std::atomic<float>, maxPairs> gain { 1.0f, 1.0f, 1.0f, 1.0f };

    float of (int pair) const noexcept { return gain[(size_t) pair].load (std::memory_order_relaxed); }
};
