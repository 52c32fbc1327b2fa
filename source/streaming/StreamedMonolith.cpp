#include "StreamedMonolith.h"

#include "FlacRangeDecoder.h"
#include "loading/FlacSeekTable.h"
#include "loading/MemoryBudget.h"
#include "loading/MonolithHeader.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <pthread.h>
#include <thread>
#include <time.h>

namespace
{
std::atomic<int> streamedAlive { 0 };

/** How long the disk thread rests when no note needs anything: a note's head covers far more, and
    every wake costs (a timer, a switch of thread) whether or not there is work. */
constexpr int restMilliseconds = 20;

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
        // 0 to 100 and 80 to 200 join into 0 to 200, while a recording from 200 to 300 only
        // touches that and keeps its own slice. Sorting by start first means comparing with the
        // last joined range is enough.
        if (! joined.empty() && r.getStart() < joined.back().getEnd())
            joined.back() = joined.back().getUnionWith (r);
        else
            joined.push_back (r);
    }
    return joined;
}

/** The first read of a decoder takes the stream's header and seek table, no more. */
constexpr int metadataReadBytes = 16 << 10;

/** A head that needs more than its first request was sized for reads on in steps this small. */
constexpr int continuedHeadBytes = 16 << 10;

struct HeadSpan
{
    juce::int64 frameStart = -1; // the file offset of the FLAC frame holding the head's first frame, when known
    double bytes = 0.0;          // what the head would take at its recording's bytes per frame
};

/** Where a head lies in the file, from the seek points around it and its recording's bytes per
    frame. Without seek points, its size unpacked. */
HeadSpan headSpan (const FlacLayout& layout, juce::int64 fileBytes, juce::int64 totalFrames, int first, int head,
                   int rawBytesPerFrame)
{
    const auto& points = layout.points;
    const auto after = std::upper_bound (points.begin(), points.end(), (juce::int64) first,
                                         [] (juce::int64 f, const FlacSeekPoint& p) { return f < p.sample; });
    if (after == points.begin())
        return { -1, (double) head * rawBytesPerFrame };

    const auto& from = *(after - 1);
    const auto next = std::find_if (after, points.end(),
                                    [&] (const FlacSeekPoint& p) { return p.sample >= first + head; });
    const auto endSample = next != points.end() ? next->sample : totalFrames;
    const auto endByte = next != points.end() ? next->byteOffset : fileBytes - layout.audioStart;
    const auto perFrame = (double) (endByte - from.byteOffset)
                          / (double) juce::jmax ((juce::int64) 1, endSample - from.sample);
    return { layout.audioStart + from.byteOffset, (double) (first + head - from.sample) * perFrame };
}

/** What a head's one request asks for: its size at its recording's mean, times how much denser
    than that the heads read so far were (an attack packs less well than the decay), a tenth more
    and a frame's worth for the frame it ends inside. */
int headRequestBytes (const HeadSpan& span, double denser)
{
    return (int) juce::jlimit (8192.0, 8.0e6, span.bytes * denser * 1.1 + 4096.0);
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
    // Set before the thread is stopped, since stopThread waits without a time limit for the
    // current decode to return.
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
    if (! info.flac || info.frames <= 0 || info.channels < 1 || info.channels > MonolithHeader::maxChannels
        || info.bitsPerSample < 1 || info.bitsPerSample > 32)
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
    monolith->channels = info.channels;
    monolith->bitsPerSample = info.bitsPerSample;
    for (int i = 0; i < monolith->numSlices; ++i)
    {
        auto& slice = monolith->slices[(size_t) i];
        slice.first = joined[(size_t) i].getStart();
        slice.count = joined[(size_t) i].getLength();
        slice.head = juce::jmin (slice.count, juce::jmax (2, options.headFrames));
        slice.lateFrames = &monolith->lateFrames;
        slice.starts = &monolith->voiceStarts;
        monolith->headFrames += slice.head;
    }

    juce::String why;
    std::shared_ptr<ByteSource> headSource = openBytes (options, file, why);
    FlacRangeDecoder heads (headSource, memory);
    // Tell the kernel before the first read: its read-ahead would fetch several times each head.
    if (headSource != nullptr)
        headSource->expectRandomReads (true);
    heads.setReadSizes (metadataReadBytes, metadataReadBytes);
    if (! heads.open (info.channels, info.bitsPerSample))
    {
        problem = why.isNotEmpty() ? why : name + " cannot be streamed: its frames do not decode";
        return nullptr;
    }

    FlacLayout layout;
    if (! readFlacLayout (file, layout))
        layout = {};
    const auto fileBytes = headSource->size();

    juce::int64 held = 0;
    auto& reading = monolith->headReading;
    double denser = 1.5; // until a head has been read
    for (int i = 0; i < monolith->numSlices; ++i)
    {
        auto& slice = monolith->slices[(size_t) i];
        const auto span = headSpan (layout, fileBytes, info.frames, slice.first, slice.head,
                                    info.channels * juce::jmax (1, info.bitsPerSample / 8));
        heads.setReadSizes (headRequestBytes (span, denser), continuedHeadBytes);

        const auto got = (int) heads.decode (slice.first, slice.head);
        slice.ready.store (got);
        held += got;
        if (const auto end = heads.getDecodePosition(); end > span.frameStart && span.frameStart >= 0)
        {
            reading.compressedBytes += end - span.frameStart;
            denser = juce::jlimit (0.25, 4.0, (double) (end - span.frameStart) / juce::jmax (1.0, span.bytes));
        }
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
    reading.bytesRead = heads.getBytesRead();
    reading.requests = heads.getReadCount();

    monolith->tailSource = openBytes (options, file, why);
    monolith->readers.reserve ((size_t) maxReaders);
    monolith->playing.reserve ((size_t) monolith->numSlices);
    if (monolith->tailSource == nullptr || monolith->makeReader() == nullptr)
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
    // With slices starting at 0, 1000 and 5000, a recording at 1200 finds the slice at 5000 here.
    // Stepping back gives the one at 1000 and an offset of 200.
    const auto* it = std::upper_bound (begin, end, first, [] (int f, const SliceStream& s) { return f < s.first; });
    if (it == begin)
        return nullptr;
    --it;
    // A recording that was not among the ranges given to open may reach past its slice, and gets
    // no stream.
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
    // Only the first problem is kept, so later ones do not hide it.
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
            // A plain sleep: a timed wait on the thread's event costs several times as much CPU
            // here, and closing waits at most one rest.
            std::this_thread::sleep_for (std::chrono::milliseconds (restMilliseconds));
        }
    }
}

bool StreamedMonolith::serveMostHurried()
{
    SliceStream* hurried = nullptr;
    juce::int64 leastMargin = std::numeric_limits<juce::int64>::max();
    int target = 0;

    // Every recording is looked at only after a voice started: between starts, those that were
    // playing are the only ones that can be (a look at all of them, mostly out of the cache after
    // a rest, costs more than the rest of a quiet look).
    if (const auto starts = voiceStarts.load (std::memory_order_acquire); starts != startsSeen)
    {
        startsSeen = starts;
        playing.clear();
        for (int i = 0; i < numSlices; ++i)
            if (slices[(size_t) i].users.load (std::memory_order_relaxed) != 0)
                playing.push_back (&slices[(size_t) i]);
    }
    playing.erase (std::remove_if (playing.begin(), playing.end(),
                                   [] (const SliceStream* s)
                                   { return s->users.load (std::memory_order_relaxed) == 0; }),
                   playing.end());

    for (auto* playedSlice : playing)
    {
        auto& slice = *playedSlice;
        slice.lastHeard = tick;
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

FlacRangeDecoder* StreamedMonolith::readerFor (SliceStream& slice)
{
    if (slice.reader >= 0)
        return readers[(size_t) slice.reader].decoder.get();

    // A decoder no sounding note's recording holds, the least recently used; else a new one.
    Reader* chosen = nullptr;
    for (auto& r : readers)
        if ((r.slice == nullptr || r.slice->users.load (std::memory_order_relaxed) == 0)
            && (chosen == nullptr || r.lastUsed < chosen->lastUsed))
            chosen = &r;

    if (chosen == nullptr && (int) readers.size() < maxReaders)
        chosen = makeReader();

    if (chosen == nullptr)
        for (auto& r : readers)
            if (chosen == nullptr || r.lastUsed < chosen->lastUsed)
                chosen = &r;
    if (chosen == nullptr)
        return nullptr;

    if (chosen->slice != nullptr)
        chosen->slice->reader = -1;
    chosen->slice = &slice;
    slice.reader = (int) (chosen - readers.data());
    return chosen->decoder.get();
}

StreamedMonolith::Reader* StreamedMonolith::makeReader()
{
    Reader made;
    made.decoder = std::make_unique<FlacRangeDecoder> (tailSource, memory);
    made.decoder->setStopFlag (&closing);
    made.decoder->setReadSizes (metadataReadBytes, FlacRangeDecoder::defaultReadBytes);
    if (! made.decoder->open (channels, bitsPerSample))
        return nullptr;
    readers.push_back (std::move (made));
    return &readers.back();
}

void StreamedMonolith::decodeStep (SliceStream& slice, int upTo)
{
    const int ready = slice.ready.load (std::memory_order_relaxed);
    // A run well past what is needed now: the next one comes only after the note has played it.
    // A note's first, right after its head, is a quarter of one, so that many notes starting
    // together are all served soon.
    const int run = ready <= slice.head ? runFrames / 4 : runFrames;
    const int count = juce::jmin (slice.count, juce::jmax (upTo, ready + run)) - ready;
    auto* decoder = readerFor (slice);
    if (decoder == nullptr)
    {
        // No decoder opens (the file went bad): nothing more comes for this recording.
        slice.ended.store (true, std::memory_order_release);
        tell ("\"" + fileName + "\" could not be read past frame " + juce::String (slice.first + ready)
              + " while streaming: a read failed");
        return;
    }

    readers[(size_t) slice.reader].lastUsed = tick;
    const auto seeksBefore = decoder->getSeekCount();
    const auto got = (int) decoder->decode (slice.first + ready, count, slice.first + slice.count);
    diskSeeks.fetch_add (decoder->getSeekCount() - seeksBefore, std::memory_order_relaxed);

    // Release: the frames are written before a voice sees them ready.
    slice.ready.store (ready + got, std::memory_order_release);
    heldFrames.fetch_add (got, std::memory_order_relaxed);
    decodedFrames.fetch_add (got, std::memory_order_relaxed);

    if (got < count && ! closing.load()) // (more than asked is the rest of the last frame)
    {
        slice.ended.store (true, std::memory_order_release);
        tell ("\"" + fileName + "\" could not be read past frame " + juce::String (slice.first + ready + got)
              + " while streaming: " + (decoder->hasFailed() ? "a read failed" : "the file ended early"));
    }
}

double StreamedMonolith::getDiskThreadSeconds() const noexcept
{
    const auto thread = getThreadId();
    clockid_t clock;
    timespec spent {};
    if (thread == nullptr || pthread_getcpuclockid ((pthread_t) thread, &clock) != 0
        || clock_gettime (clock, &spent) != 0)
        return 0.0;
    return (double) spent.tv_sec + (double) spent.tv_nsec * 1.0e-9;
}

void StreamedMonolith::giveBackTails()
{
    // The heads do not count against the tail budget, as they are never given back.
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
        // What remains is playing, ended or down to its head, so the budget may stay exceeded
        // until a voice stops.
        if (quietest == nullptr)
            return;

        // Lower the frontier first, then look for voices: one that started meanwhile either sees
        // the lowered frontier or is seen here, and then the tail stays.
        const int ready = quietest->ready.load (std::memory_order_relaxed);
        // The order of this store and the load below is what protects a starting voice. With the
        // two swapped, a voice could count itself and read the old `ready` in between, then play
        // frames being freed.
        quietest->ready.store (quietest->head, std::memory_order_seq_cst);
        if (quietest->users.load (std::memory_order_seq_cst) != 0)
        {
            // The frames were not touched, so the old frontier is still true. A later pass tries
            // again.
            quietest->ready.store (ready, std::memory_order_release);
            return;
        }

        // With a head of 1000 and 5000 ready, this frees 4000 frames, starting 1000 into the
        // slice.
        memory.forget (quietest->first + quietest->head, ready - quietest->head);
        // A voice only ever raises `needed`, so the old value would make the next short note
        // decode the whole former tail again.
        quietest->needed.store (0, std::memory_order_relaxed);
        heldFrames.fetch_sub (ready - quietest->head, std::memory_order_relaxed);
    }
}
