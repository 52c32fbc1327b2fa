#include "StreamedMonolith.h"

#include "FlacRangeDecoder.h"
#include "loading/MemoryBudget.h"
#include "loading/MonolithHeader.h"

#include <algorithm>
#include <limits>

namespace
{
std::atomic<int> streamedAlive { 0 };

/** How long the disk thread rests when no note needs anything: briefly while notes play, longer
    while none does (a note's head covers far more than either). */
constexpr int restWhilePlayingMilliseconds = 2;
constexpr int restWhileQuietMilliseconds = 20;

/** Recordings sorted and clamped to the monolith; overlapping ones join, so that every frame
    has one stream and one writer. */
std::vector<juce::Range<int>> joinRanges (std::vector<juce::Range<int>> ranges, int totalFrames)
{
    for (auto& r : ranges)
        r = r.getIntersectionWith ({ 0, totalFrames });
    ranges.erase (std::remove_if (ranges.begin(), ranges.end(), [] (auto r) { return r.isEmpty(); }), ranges.end());
    std::sort (ranges.begin(), ranges.end(), [] (auto a, auto b) { return a.getStart() < b.getStart(); });

    std::vector<juce::Range<int>> joined;
    for (const auto r : ranges)
    {
        if (! joined.empty() && r.getStart() < joined.back().getEnd())
            joined.back() = joined.back().getUnionWith (r);
        else
            joined.push_back (r);
    }
    return joined;
}

std::unique_ptr<ByteSource> openBytes (const StreamedMonolith::Options& options, const juce::File& file,
                                       juce::String& why)
{
    return options.openSource != nullptr ? options.openSource (file, why) : openFileBytes (file, why);
}
} // namespace

StreamedMonolith::StreamedMonolith (const juce::File& file)
    : juce::Thread ("SampleStreamer"),
      fileName (file.getFileName())
{
    streamedAlive.fetch_add (1);
}

StreamedMonolith::~StreamedMonolith()
{
    closing.store (true);
    stopThread (-1); // a read in flight returns at once: the decoder's reads see `closing`
    streamedAlive.fetch_sub (1);
}

int StreamedMonolith::numAlive() noexcept
{
    return streamedAlive.load();
}

StreamedMonolith::Ptr StreamedMonolith::open (const juce::File& file, const std::vector<juce::Range<int>>& ranges,
                                              const Options& options, const FlacDecoding::Progress& keepGoing,
                                              juce::String& problem)
{
    const auto name = "\"" + file.getFileName() + "\"";
    MonolithHeader info;
    if (const auto why = MonolithHeader::read (file, info); why.isNotEmpty())
    {
        problem = why;
        return nullptr;
    }
    if (! info.flac || info.frames <= 0 || info.channels < 1 || info.channels > 2 || info.bitsPerSample < 1
        || info.bitsPerSample > 32)
        return nullptr; // not one to stream: the caller decodes it whole, or says why not

    Ptr monolith (new StreamedMonolith (file));
    monolith->options = options;
    const auto width = info.bitsPerSample <= 16 ? SampleWidth::int16 : SampleWidth::float32;
    monolith->bytesPerFrame = info.channels * (width == SampleWidth::int16 ? 2 : 4);

    // The whole monolith's address range, of which only what is read becomes memory.
    auto& memory = monolith->memory;
    if (! memory.reserve (info.channels, info.frames, width, SampleMemory::Paging::sparse))
    {
        problem = name + " needs " + MemoryBudget::describe (info.frames * monolith->bytesPerFrame)
                  + " of address space to stream from; the process may not map that much more";
        return nullptr;
    }
    monolith->frames = memory.view ((int) info.frames);

    const auto joined = joinRanges (ranges, (int) info.frames);
    monolith->numSlices = (int) joined.size();
    monolith->slices = std::make_unique<SliceStream[]> (joined.size());

    juce::String why;
    auto headSource = openBytes (options, file, why);
    FlacRangeDecoder heads (std::move (headSource), memory);
    if (! heads.open (info.channels, info.bitsPerSample))
    {
        problem = why.isNotEmpty() ? why : name + " cannot be streamed: its frames do not decode";
        return nullptr;
    }

    juce::int64 held = 0;
    for (int i = 0; i < monolith->numSlices; ++i)
    {
        auto& slice = monolith->slices[(size_t) i];
        slice.first = joined[(size_t) i].getStart();
        slice.count = joined[(size_t) i].getLength();
        slice.head = juce::jmin (slice.count, juce::jmax (2, options.headFrames));
        slice.lateFrames = &monolith->lateFrames;
        monolith->headFrames += slice.head;

        const auto got = (int) heads.decode (slice.first, slice.head);
        slice.ready.store (got);
        held += got;
        if (got < slice.head)
        {
            slice.ended.store (true);
            monolith->tell (name + " ends early: a recording at frame " + juce::String (slice.first + got)
                            + " cannot be read");
        }

        if (keepGoing != nullptr && ! keepGoing ((double) (i + 1) / (double) monolith->numSlices))
            return nullptr;
    }
    monolith->heldFrames.store (held);

    auto tailSource = openBytes (options, file, why);
    monolith->decoder = std::make_unique<FlacRangeDecoder> (std::move (tailSource), memory);
    monolith->decoder->setStopFlag (&monolith->closing);
    if (! monolith->decoder->open (info.channels, info.bitsPerSample))
        monolith->tell (name + " cannot be streamed any further: " + why);
    else
        monolith->startThread (juce::Thread::Priority::high);

    return monolith;
}

SliceStream* StreamedMonolith::streamFor (int first, int count, int& offset) const noexcept
{
    // Slices are sorted and disjoint: the last one starting at or before `first` is the one.
    const auto* begin = slices.get();
    const auto* end = begin + numSlices;
    const auto* it = std::upper_bound (begin, end, first, [] (int f, const SliceStream& s) { return f < s.first; });
    if (it == begin)
        return nullptr;
    --it;
    if (first + count > it->first + it->count)
        return nullptr;
    offset = first - it->first;
    return const_cast<SliceStream*> (it);
}

juce::int64 StreamedMonolith::getHeldBytes() const noexcept
{
    return heldFrames.load (std::memory_order_relaxed) * bytesPerFrame;
}

juce::String StreamedMonolith::getProblem() const
{
    const juce::SpinLock::ScopedLockType lock (problemLock);
    return problem;
}

void StreamedMonolith::tell (const juce::String& why)
{
    const juce::SpinLock::ScopedLockType lock (problemLock);
    if (problem.isEmpty())
        problem = why;
}

void StreamedMonolith::run()
{
    while (! threadShouldExit())
    {
        ++tick;
        if (! serveMostHurried())
        {
            giveBackTails();
            wait (anyPlaying ? restWhilePlayingMilliseconds : restWhileQuietMilliseconds);
        }
    }
}

bool StreamedMonolith::serveMostHurried()
{
    SliceStream* hurried = nullptr;
    juce::int64 leastMargin = std::numeric_limits<juce::int64>::max();
    int target = 0;
    anyPlaying = false;

    for (int i = 0; i < numSlices; ++i)
    {
        auto& slice = slices[(size_t) i];
        if (slice.users.load (std::memory_order_relaxed) == 0)
            continue;

        slice.lastHeard = tick;
        anyPlaying = true;
        const int ready = slice.ready.load (std::memory_order_relaxed); // this thread writes it
        const int wanted = juce::jmin (slice.count, slice.needed.load (std::memory_order_relaxed));
        if (slice.ended.load (std::memory_order_relaxed) || wanted <= ready)
            continue;

        // The voice nearest to running out first.
        if (const auto margin = (juce::int64) ready - wanted; margin < leastMargin)
        {
            leastMargin = margin;
            hurried = &slice;
            target = wanted;
        }
    }

    if (hurried == nullptr)
        return false;

    decodeStep (*hurried, target);
    return true;
}

void StreamedMonolith::decodeStep (SliceStream& slice, int upTo)
{
    const int ready = slice.ready.load (std::memory_order_relaxed);
    const int count = juce::jmin (stepFrames, upTo - ready);
    const auto got = (int) decoder->decode (slice.first + ready, count);

    // Release: the frames are written before a voice sees them ready.
    slice.ready.store (ready + got, std::memory_order_release);
    heldFrames.fetch_add (got, std::memory_order_relaxed);

    if (got < count && ! closing.load())
    {
        slice.ended.store (true, std::memory_order_release);
        tell ("\"" + fileName + "\" could not be read past frame " + juce::String (slice.first + ready + got)
              + " while streaming: " + (decoder->hasFailed() ? "a read failed" : "the file ended early"));
    }
}

void StreamedMonolith::giveBackTails()
{
    while (getHeldBytes() > headFrames * bytesPerFrame + options.tailBytes)
    {
        SliceStream* quietest = nullptr;
        for (int i = 0; i < numSlices; ++i)
        {
            auto& slice = slices[(size_t) i];
            // A recording whose data ended keeps what it has: nothing more would come of reading it again.
            if (slice.users.load (std::memory_order_relaxed) == 0 && ! slice.ended.load (std::memory_order_relaxed)
                && slice.ready.load (std::memory_order_relaxed) > slice.head
                && (quietest == nullptr || slice.lastHeard < quietest->lastHeard))
                quietest = &slice;
        }
        if (quietest == nullptr)
            return;

        // Lower the frontier first, then look for voices: one that started meanwhile either sees
        // the lowered frontier or is seen here, and then the tail stays.
        const int ready = quietest->ready.load (std::memory_order_relaxed);
        quietest->ready.store (quietest->head, std::memory_order_seq_cst);
        if (quietest->users.load (std::memory_order_seq_cst) != 0)
        {
            quietest->ready.store (ready, std::memory_order_release);
            return;
        }

        memory.forget (quietest->first + quietest->head, ready - quietest->head);
        quietest->needed.store (0, std::memory_order_relaxed);
        heldFrames.fetch_sub (ready - quietest->head, std::memory_order_relaxed);
    }
}
