/*
 * Fills a set's sampler points on a background thread, one pass per load. A pass checks the
 * monolith's header, then either opens it for streaming or decodes it whole, and hands the result
 * to a PointFiller that goes through the points. The points and the path are touched without a
 * lock, so a new load first stops the running pass; the problem, the damage and the streamed
 * monolith are shared under problemLock, the options under streamingLock. Progress runs from 0 to
 * 0.5 for the monolith and from there to 1 for the points.
 */
#include "SampleLoader.h"

#include "MemoryBudget.h"
#include "MonolithHeader.h"
#include "MonolithShortfall.h"
#include "PointFiller.h"
#include "model/MultiPoint.h"
#include "streaming/SliceLevels.h"

#include <algorithm>

SampleLoader::SampleLoader (ProgressCallback onProgress)
    : juce::Thread ("SampleLoader"),
      progress (std::move (onProgress))
{
    passDone.signal(); // no pass is running yet
}

SampleLoader::~SampleLoader()
{
    // Waits without a time limit, because the pass uses members that are destroyed right after
    // this.
    stopThread (-1);
}

// Walks the layer depth first: a MultiPoint adds the sampler points of its own sub-layer, at
// whatever depth, and points of other kinds are left out.
void SampleLoader::collectSamplerPoints (const SoundLayer& layer, std::vector<SamplerSoundPoint::Ptr>& out)
{
    for (auto* point : layer.points)
    {
        if (auto* sampler = dynamic_cast<SamplerSoundPoint*> (point))
            out.emplace_back (sampler);
        else if (auto* multi = dynamic_cast<MultiPoint*> (point))
            collectSamplerPoints (multi->subLayer(), out);
    }
}

void SampleLoader::stop()
{
    // The pass notices the request where it polls threadShouldExit: in the progress callbacks,
    // between its stages and after each point. A new long step has to poll it too, or JUCE ends
    // the thread by force after these five seconds.
    stopThread (5000);
}

void SampleLoader::load (std::vector<SamplerSoundPoint::Ptr> pointsToFill, const juce::String& monolith)
{
    stop();

    points = std::move (pointsToFill); // the previous pass's points are let go of here
    monolithPath = monolith;
    StreamedMonolith::Ptr previous;
    {
        const juce::SpinLock::ScopedLockType lock (problemLock);
        problem.clear();
        damage.clear();
        previous = std::move (streamed);
    }
    previous = nullptr; // outside the lock: ending it waits for its disk thread

    // Reset before the thread starts: the other way round, a short pass could signal first and
    // have its signal wiped, leaving a waiter stuck.
    passDone.reset();
    startThread();
}

void SampleLoader::run()
{
    runPass();
    // Signalled here and not in runPass, so that its early returns reach it as well.
    passDone.signal();
}

juce::String SampleLoader::getProblem() const
{
    const juce::SpinLock::ScopedLockType lock (problemLock);
    return problem;
}

juce::String SampleLoader::getDamage() const
{
    const juce::SpinLock::ScopedLockType lock (problemLock);
    return damage;
}

void SampleLoader::setProblem (const juce::String& why)
{
    const juce::SpinLock::ScopedLockType lock (problemLock);
    problem = why;
}

// Takes effect with the next pass; one that has already copied the options keeps its copy.
void SampleLoader::setStreaming (const StreamingOptions& options)
{
    const juce::SpinLock::ScopedLockType lock (streamingLock);
    streaming = options;
}

StreamedMonolith::Ptr SampleLoader::getStreamedMonolith() const
{
    const juce::SpinLock::ScopedLockType lock (problemLock);
    return streamed;
}

std::vector<juce::Range<int>> SampleLoader::monolithRanges() const
{
    // One range for each point still to be filled from the monolith, in point order; openStreamed
    // counts on that order. An end before the start gives an empty range: 500 to 300 becomes 500
    // to 500.
    std::vector<juce::Range<int>> ranges;
    for (const auto& p : points)
        if (p->usingMonolith.get() && ! p->loadStarted.load())
            ranges.emplace_back (p->monolithStartSample.get(),
                                 juce::jmax (p->monolithStartSample.get(), p->monolithEndSample.get()));
    return ranges;
}

// Null has two meanings. With `refused` set, the problem has been recorded and the monolith must
// not be decoded whole either; without it, the caller decodes it whole, unless the thread was
// asked to stop.
std::unique_ptr<PointFiller> SampleLoader::openStreamed (const juce::File& monolithFile,
                                                         const StreamingOptions& options,
                                                         const std::vector<juce::Range<int>>& ranges, bool& refused)
{
    const auto available = MemoryBudget::availableBytes() / 10 * 9;
    if (! shouldStream (monolithFile, options, available))
        return nullptr;

    // The recordings whose level the set does not say.
    std::vector<juce::Range<int>> unmeasured;
    // Steps through the ranges in parallel with the points, so this filter must stay the same as
    // in monolithRanges. The index moves on for each matching point, whether or not its level is
    // known.
    size_t index = 0;
    for (const auto& p : points)
        if (p->usingMonolith.get() && ! p->loadStarted.load())
            if (const auto range = ranges[index++]; ! PointFiller::isPlausibleLevel (p->storedRmsLevel.get()))
                unmeasured.push_back (range);

    // The heads must fit; the tails' share shrinks to what is left, down to nothing.
    auto streamOptions = options.stream;
    FlacDecoding::StreamInfo info;
    FlacDecoding::readStreamInfo (monolithFile, info);
    juce::int64 headFrames = 0;
    for (const auto r : ranges)
        headFrames += juce::jmin (r.getLength(), streamOptions.headFrames);
    // Samples of up to 16 bits take two bytes, wider ones four: 1000 recordings with heads of
    // 24000 stereo frames at 16 bits need 96,000,000 bytes.
    const auto headBytes = headFrames * info.channels * (info.bitsPerSample <= 16 ? 2 : 4);
    if (headBytes > available)
    {
        setProblem ("\"" + monolithFile.getFileName() + "\" needs " + MemoryBudget::describe (headBytes)
                    + " of memory for the first moments of its recordings; only " + MemoryBudget::describe (available)
                    + " are free for them");
        refused = true;
        return nullptr;
    }
    // The check above keeps the upper limit from going below zero.
    streamOptions.tailBytes = juce::jlimit ((juce::int64) 0, available - headBytes, streamOptions.tailBytes);

    // Progress: a level pass (when the set does not say its levels) and then the heads.
    const float levelShare = unmeasured.empty() ? 0.0f : 0.5f;
    // Keyed by start and length, so points sharing a slice share one entry.
    std::map<std::pair<int, int>, float> levels;
    if (! unmeasured.empty())
    {
        std::vector<float> measured;
        if (! cachedSliceLevels (monolithFile, unmeasured, measured,
                                 [this, levelShare] (double f)
                                 {
                                     report ((float) f * levelShare * 0.5f);
                                     return ! threadShouldExit();
                                 }))
            return nullptr;
        for (size_t i = 0; i < unmeasured.size(); ++i)
            levels[{ unmeasured[i].getStart(), unmeasured[i].getLength() }] = measured[i];
    }

    juce::String why;
    auto monolith = StreamedMonolith::open (
        monolithFile, ranges, streamOptions,
        [this, levelShare] (double f)
        {
            // With a level pass the heads cover 0.25 to 0.5 of the whole, without one 0 to 0.5.
            // Halfway through the heads after a level pass, this reports (0.5 + 0.25) * 0.5 =
            // 0.375.
            report ((levelShare + (float) f * (1.0f - levelShare)) * 0.5f);
            return ! threadShouldExit();
        },
        why);
    if (monolith == nullptr)
    {
        // Only a stated reason counts as a refusal; an empty one leaves the whole decode open.
        refused = why.isNotEmpty();
        if (refused)
            setProblem (why);
        return nullptr;
    }

    {
        const juce::SpinLock::ScopedLockType lock (problemLock);
        streamed = monolith;
    }
    return std::make_unique<PointFiller> (std::move (monolith), std::move (levels));
}

// Runs the callback on the loader thread, and with no lock of this class held.
void SampleLoader::report (float value)
{
    if (progress)
        progress (value);
}

void SampleLoader::runPass()
{
    const juce::File monolithFile (monolithPath);
    // Also passed to the decoding PointFiller, so that it knows of a file that is there even when
    // no frames came out of it.
    const bool monolithExists = monolithPath.isNotEmpty() && monolithFile.exists();

    {
        // Only points that use the monolith need it read.
        const bool needed = monolithExists
                            && std::any_of (points.begin(), points.end(),
                                            [] (const auto& p)
                                            { return p->usingMonolith.get() && ! p->loadStarted.load(); });

        StreamingOptions options;
        {
            const juce::SpinLock::ScopedLockType lock (streamingLock);
            options = streaming;
        }

        // A file that is not a monolith is refused from its first bytes, before anything reads further.
        bool refused = false;
        MonolithHeader header;
        if (const auto why = needed ? MonolithHeader::read (monolithFile, header) : juce::String(); why.isNotEmpty())
        {
            setProblem (why);
            refused = true;
        }

        // A large set plays from disk; a small one, or one that cannot stream, is decoded whole.
        const auto ranges = monolithRanges();
        std::unique_ptr<PointFiller> streamedFiller;
        if (needed && ! refused)
            streamedFiller = openStreamed (monolithFile, options, ranges, refused);

        // A stopped openStreamed also returns null, which would otherwise look like a request to
        // decode whole.
        if (threadShouldExit())
            return;

        DecodedMonolith::Ptr monolith;
        juce::String why;
        if (needed && streamedFiller == nullptr && ! refused)
            monolith = decodeMonolith (
                monolithFile,
                [this] (double fraction)
                {
                    report ((float) fraction * 0.5f);
                    return ! threadShouldExit();
                },
                &why);

        // Leaves before any point is claimed, so a stopped decode does not use up their
        // loadStarted flags.
        if (threadShouldExit())
            return;

        if (monolith == nullptr && why.isNotEmpty())
        {
            const juce::SpinLock::ScopedLockType lock (problemLock);
            problem = why;
        }

        report (0.5f);

        // A monolith that holds less than its set places in it still plays: what it lacks is told.
        if (monolith != nullptr)
            if (const auto lacking = MonolithShortfall::describe (
                    monolithFile.getFileName(), monolith->frames.getNumSamples(), monolith->missing, ranges);
                lacking.isNotEmpty())
            {
                const juce::SpinLock::ScopedLockType lock (problemLock);
                damage = lacking;
            }

        // Exactly one of the two fillers exists. After a refusal or a failed decode this one holds
        // no monolith, yet the points still go through it.
        auto decodedFiller = streamedFiller == nullptr
                                 ? std::make_unique<PointFiller> (std::move (monolith), monolithExists)
                                 : nullptr;
        auto& filler = streamedFiller != nullptr ? *streamedFiller : *decodedFiller;
        const auto total = (float) points.size();
        int done = 0;

        for (auto& point : points)
        {
            // The exchange claims the point in one atomic step, so a point whose load has already
            // begun is not filled again.
            if (! point->loadStarted.exchange (true))
                filler.fill (*point);

            // The third of 200 points reports 0.5075; the last would give 1 and is held at 0.999.
            report (juce::jmin (0.5f + 0.5f * (float) ++done / total, 0.999f)); // 1 comes after the monolith

            if (threadShouldExit())
                return;
        }

        // A set none of whose recordings can play is not loaded, whatever else went right.
        const bool anyLoaded = std::any_of (points.begin(), points.end(), [] (const auto& p) { return p->isLoaded(); });
        // Declared last in the block, so it is released before the fillers and their monolith are
        // destroyed. An earlier problem is kept, as it is the more exact reason.
        const juce::SpinLock::ScopedLockType lock (problemLock);
        if (! points.empty() && ! anyLoaded && problem.isEmpty())
            problem = "none of its " + juce::String (points.size()) + " recordings has frames to play";
    } // the pass's own hold on the monolith ends here: only the points' views keep it

    // Complete means complete: the pass holds no monolith before anyone hears "1.0".
    report (1.0f);
}
