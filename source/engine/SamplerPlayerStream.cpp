// A streamed sample player: how far it can play from the frames read so far.
#include "SamplerSoundPlayer.h"
#include "VoicePoint.h"
#include "streaming/SliceStream.h"

#include <chrono>
#include <thread>

void SamplerSoundPlayer::settleEndedStream() noexcept
{
    if (! stream->ended.load (std::memory_order_acquire))
        return;

    // Nothing more will come (the file ended or failed): the note ends where its data does.
    const int ready = stream->ready.load (std::memory_order_acquire) - streamOffset;
    if (ready < regionEnd)
    {
        regionEnd = juce::jmax (regionStart, ready);
        if (regionEnd - regionStart < 2 || position + 2.0 > (double) regionEnd)
            finish();
    }
}

double SamplerSoundPlayer::furthestRead (double p, double r, double window) const noexcept
{
    // A forward note reads its position and the level follower's look-ahead, a backward one
    // nothing past where it is.
    const double speed = std::abs (r);
    double furthest = r > 0.0 ? p + speed * window + 3.0 : p + 3.0;
    if (loopMode != LoopMode::loopOff)
    {
        // A read inside the seam's blend (the follower's too) also reads its partner, which for a
        // ping-pong loop lies past the loop's end by as much as the blend is long. A ping-pong
        // note may turn at either end: its loop, the blend past the end and the follower beyond
        // it must all be there.
        const double loopEnd = loopEndPosition;
        const double loopReach = loopEnd + crossfadeFrames + speed * (window + 1.0) + 3.0;
        if (r > 0.0 && furthest > loopEnd - crossfadeFrames)
            furthest = juce::jmax (furthest, loopEnd + crossfadeFrames + 3.0);
        furthest = r > 0.0 ? juce::jmin (furthest, loopReach) : juce::jmax (furthest, loopReach);
    }
    // No read goes past the region's last frame.
    return juce::jmin (furthest, (double) regionEnd);
}

int SamplerSoundPlayer::streamedFrames (const PlayerScratch& scratch, Placed& placing) noexcept
{
    const int placed = placing.frames;
    // Sequentially consistent: the first look after counting in must not come before it.
    int ready = stream->ready.load (std::memory_order_seq_cst) - streamOffset;
    if (ready >= regionEnd || placed == 0)
        return placed;

    const bool following = compressible
                           && (compressAmount.getCurrentValue() > 0.0f || compressAmount.getTargetValue() > 0.0f);
    const double window = following ? followerWindowSeconds * outputRate() : 0.0;

    // Along a span the reads move one way: its ends bound them.
    double furthest = 0.0;
    for (int s = 0; s < scratch.numSpans && scratch.spans[s].first < placed; ++s)
    {
        const auto& span = scratch.spans[s];
        const int last = juce::jmin (span.first + span.count, placed) - 1;
        furthest = juce::jmax (furthest, furthestRead (scratch.positions[span.first], span.ratio, window),
                               furthestRead (scratch.positions[last], span.ratio, window));
    }

    // A quarter of a second ahead at the note's speed keeps the disk ahead of it (the disk
    // thread then reads a run beyond that), and wastes little when the note ends.
    const double readAhead = pitchRatio > 0.0 ? std::abs (pitchRatio) * outputRate() * 0.25 : 0.0;
    stream->need (streamOffset + (int) juce::jmin ((double) regionEnd, furthest + readAhead));

    // Rendering offline, nothing is live: the block waits for the disk instead of going silent.
    for (int waited = 0; furthest > (double) ready && waited < 10000 && voice->context.mayWaitForData()
                         && ! stream->ended.load (std::memory_order_acquire);
         ++waited)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        ready = stream->ready.load (std::memory_order_acquire) - streamOffset;
    }

    if (stream->ended.load (std::memory_order_acquire))
    {
        // Reads past the data's new end clamp to it, and the note ends where it does.
        settleEndedStream();
        if (isFinished)
            return 0;
        int playable = 0;
        while (playable < placed && scratch.positions[playable] + 1.0 <= (double) regionEnd)
            ++playable;
        if (playable < placed)
            placing = { playable, true };
        return playable;
    }

    if (furthest <= (double) ready)
        return placed;

    // The frames up to the first whose reads are not all there yet.
    int playable = 0;
    for (int s = 0; s < scratch.numSpans && playable == scratch.spans[s].first && playable < placed; ++s)
    {
        const auto& span = scratch.spans[s];
        const int end = juce::jmin (span.first + span.count, placed);
        while (playable < end && furthestRead (scratch.positions[playable], span.ratio, window) <= (double) ready)
            ++playable;
    }

    stream->lateFrames->fetch_add (placed - playable, std::memory_order_relaxed);
    return playable;
}

void SamplerSoundPlayer::passSilently (const PlayerScratch& scratch, int from, int to) noexcept
{
    // Everything moves as if the frames were heard (position, loop turns, envelopes, gains, the
    // end), so the note goes on from where the music is and ends when it would have.
    for (int s = 0; s < scratch.numSpans && ! isFinished; ++s)
    {
        const auto& span = scratch.spans[s];
        for (int i = juce::jmax (from, span.first); i < juce::jmin (to, span.first + span.count); ++i)
        {
            compressAmount.getNextValue();
            nextGain (scratch.positions[i], span.ratio, 1.0f);
            if (governingEnvelopeEnded())
            {
                finish();
                break;
            }
        }
    }

    // It comes back in with the note's own short fade: never louder than it would have been.
    fadeIn = 0.0f;
    followerPrimed = false;
}
