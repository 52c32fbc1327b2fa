#include "SampleLoader.h"

#include "PointFiller.h"
#include "model/MultiPoint.h"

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
    {
        const juce::SpinLock::ScopedLockType lock (problemLock);
        problem.clear();
    }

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
        // Only points that use the monolith need it decoded.
        const bool needed = monolithExists
                            && std::any_of (points.begin(), points.end(),
                                            [] (const auto& p)
                                            { return p->usingMonolith.get() && ! p->loadStarted.load(); });

        DecodedMonolith::Ptr monolith;
        juce::String why;
        if (needed)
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

        PointFiller filler (std::move (monolith), monolithExists);
        const auto total = (float) points.size();
        int done = 0;

        for (auto& point : points)
        {
            if (! point->loadStarted.exchange (true))
                filler.fill (*point);

            report (juce::jmin (0.5f + 0.5f * (float) ++done / total, 0.999f)); // 1 comes after the monolith

            if (threadShouldExit())
                return;
        }

        // A set none of whose recordings can play is not loaded, whatever else went right.
        const bool anyLoaded = std::any_of (points.begin(), points.end(), [] (const auto& p) { return p->isLoaded(); });
        const juce::SpinLock::ScopedLockType lock (problemLock);
        if (! points.empty() && ! anyLoaded && problem.isEmpty())
            problem = "none of its " + juce::String (points.size()) + " recordings has frames to play";
    } // the pass's own hold on the monolith ends here: only the points' views keep it

    // Complete means complete: the pass holds no monolith before anyone hears "1.0".
    report (1.0f);
}
