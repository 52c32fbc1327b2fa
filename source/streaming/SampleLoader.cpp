#include "SampleLoader.h"

#include "loading/MemoryBudget.h"
#include "loading/MonolithHeader.h"
#include "loading/MonolithShortfall.h"
#include "PointFiller.h"
#include "model/MultiPoint.h"
#include "SliceLevels.h"

#include <algorithm>

SampleLoader::SampleLoader (ProgressCallback onProgress)
    : juce::Thread ("SampleLoader"),
      progress (std::move (onProgress))
{
    passDone.signal(); // no pass is running yet
}

SampleLoader::~SampleLoader()
{
    stopThread (-1);
}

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

    deferredLevels.clear();
    passDone.reset();
    startThread();
}

void SampleLoader::run()
{
    runPass();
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
    std::vector<juce::Range<int>> ranges;
    for (const auto& p : points)
        if (p->usingMonolith.get() && ! p->loadStarted.load())
            ranges.emplace_back (p->monolithStartSample.get(),
                                 juce::jmax (p->monolithStartSample.get(), p->monolithEndSample.get()));
    return ranges;
}

std::unique_ptr<PointFiller> SampleLoader::openStreamed (const juce::File& monolithFile,
                                                         const StreamingOptions& options,
                                                         const std::vector<juce::Range<int>>& ranges, bool& refused)
{
    const auto available = MemoryBudget::availableBytes() / 10 * 9;
    if (! shouldStream (monolithFile, options, available))
        return nullptr;

    // The recordings whose level the set does not say.
    std::vector<juce::Range<int>> unmeasured;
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
    const auto headBytes = headFrames * info.channels * (info.bitsPerSample <= 16 ? 2 : 4);
    if (headBytes > available)
    {
        setProblem ("\"" + monolithFile.getFileName() + "\" needs " + MemoryBudget::describe (headBytes)
                    + " of memory for the first moments of its recordings; only " + MemoryBudget::describe (available)
                    + " are free for them");
        refused = true;
        return nullptr;
    }
    streamOptions.tailBytes = juce::jlimit ((juce::int64) 0, available - headBytes, streamOptions.tailBytes);

    // Levels the set does not say come from the cache; when it has none, a pass over the whole
    // monolith measures them after the points play (see measureDeferredLevels).
    std::map<std::pair<int, int>, float> levels;
    if (std::vector<float> measured; ! unmeasured.empty() && readCachedSliceLevels (monolithFile, unmeasured, measured))
    {
        for (size_t i = 0; i < unmeasured.size(); ++i)
            levels[{ unmeasured[i].getStart(), unmeasured[i].getLength() }] = measured[i];
    }
    else
    {
        deferredLevels = unmeasured;
    }

    juce::String why;
    auto monolith = StreamedMonolith::open (
        monolithFile, ranges, streamOptions,
        [this] (double f)
        {
            report ((float) f * 0.5f);
            return ! threadShouldExit();
        },
        why);
    if (monolith == nullptr)
    {
        refused = why.isNotEmpty();
        if (refused)
            setProblem (why);
        return nullptr;
    }

    {
        const juce::SpinLock::ScopedLockType lock (problemLock);
        streamed = monolith;
    }

    // Until the pass has measured them, recordings play at the level of their first moments,
    // which are in memory now.
    const auto& frames = monolith->getFrames();
    for (const auto r : deferredLevels)
    {
        const int first = juce::jlimit (0, frames.getNumSamples(), r.getStart());
        const int length = juce::jlimit (0, frames.getNumSamples() - first,
                                         juce::jmin (r.getLength(), streamOptions.headFrames));
        levels[{ r.getStart(), r.getLength() }] = length > 0 ? frames.getLevel (first, length) : 0.0f;
    }

    return std::make_unique<PointFiller> (std::move (monolith), std::move (levels));
}

void SampleLoader::measureDeferredLevels (const juce::File& monolithFile)
{
    const auto count = deferredLevels.size();
    juce::Logger::writeToLog ("quellin: measuring the levels of " + juce::String (count) + " recordings of \""
                              + monolithFile.getFileName()
                              + "\" once; until then notes play at the level of their first moments");
    measuringLevels.store (true);
    const auto started = juce::Time::getMillisecondCounterHiRes();

    std::vector<float> measured;
    const bool done = cachedSliceLevels (monolithFile, deferredLevels, measured,
                                         [this] (double f)
                                         {
                                             report (0.75f + (float) f * 0.24f);
                                             return ! threadShouldExit();
                                         });
    if (done)
    {
        std::map<std::pair<int, int>, float> byRange;
        for (size_t i = 0; i < count; ++i)
            byRange[{ deferredLevels[i].getStart(), deferredLevels[i].getLength() }] = measured[i];

        // Points of one recording all take its level; a point the set gives its own keeps it.
        for (auto& point : points)
        {
            const int first = point->monolithStartSample.get();
            const auto it = byRange.find ({ first, juce::jmax (first, point->monolithEndSample.get()) - first });
            if (it != byRange.end() && point->isLoaded()
                && ! PointFiller::isPlausibleLevel (point->storedRmsLevel.get()))
                point->correctLevel (it->second);
        }

        juce::Logger::writeToLog ("quellin: levels of \"" + monolithFile.getFileName() + "\" measured in "
                                  + juce::String ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, 1)
                                  + " s");
    }

    measuringLevels.store (false);
}

void SampleLoader::report (float value)
{
    if (progress)
        progress (value);
}

void SampleLoader::runPass()
{
    const juce::File monolithFile (monolithPath);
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

        auto decodedFiller = streamedFiller == nullptr
                                 ? std::make_unique<PointFiller> (std::move (monolith), monolithExists)
                                 : nullptr;
        auto& filler = streamedFiller != nullptr ? *streamedFiller : *decodedFiller;
        const auto total = (float) points.size();
        int done = 0;
        // A level pass still to come takes the second half of what is left.
        const float fillShare = streamedFiller != nullptr && ! deferredLevels.empty() ? 0.25f : 0.5f;

        for (auto& point : points)
        {
            if (! point->loadStarted.exchange (true))
                filler.fill (*point);

            report (juce::jmin (0.5f + fillShare * (float) ++done / total, 0.999f)); // 1 comes after the monolith

            if (threadShouldExit())
                return;
        }

        if (streamedFiller != nullptr && ! deferredLevels.empty())
            measureDeferredLevels (monolithFile);

        if (threadShouldExit())
            return;

        // A set none of whose recordings can play is not loaded, whatever else went right.
        const bool anyLoaded = std::any_of (points.begin(), points.end(), [] (const auto& p) { return p->isLoaded(); });
        const juce::SpinLock::ScopedLockType lock (problemLock);
        if (! points.empty() && ! anyLoaded && problem.isEmpty())
            problem = "none of its " + juce::String (points.size()) + " recordings has frames to play";
    } // the pass's own hold on the monolith ends here: only the points' views keep it

    // Complete means complete: the pass holds no monolith before anyone hears "1.0".
    report (1.0f);
}
