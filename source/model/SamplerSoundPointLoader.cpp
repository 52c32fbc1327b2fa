/*
 * Loads the sampler points' frames on a background thread, one pass at a time. A pass counts the
 * points, has the monolith loaded if it is absent, walks the layers, lets go of the monolith
 * buffer and signals passDone. Progress stands at half after the monolith step and climbs to 1
 * with the points. Exit requests are checked between steps, so a pass may end early.
 */
#include "SamplerSoundPointLoader.h"

#include "MultiPoint.h"
#include "SamplerSoundPoint.h"
#include "engine/PointSynthesizer.h"

SamplerSoundPointLoader::SamplerSoundPointLoader (PointSynthesizer& owner)
    : juce::Thread ("SamplerSoundPointLoader"), synth (&owner)
{
    passDone.signal(); // no pass is running yet
}

SamplerSoundPointLoader::~SamplerSoundPointLoader()
{
    // Waits without limit, as the thread uses this object until run returns.
    stopThread (-1);
}

void SamplerSoundPointLoader::run()
{
    while (! threadShouldExit())
    {
        runPass();

        if (threadShouldExit())
            break;

        // Sleeps until notified; each wake-up starts another pass unless the thread is to exit.
        wait (-1);
    }

    passDone.signal(); // stopped, perhaps before a pass began
}

// Walks nested groups as loadLayer does, so that the total matches its calls to advanceProgress.
int SamplerSoundPointLoader::countSamplerPoints (const SoundLayer& layer)
{
    int count = 0;

    for (auto* point : layer.points)
    {
        if (dynamic_cast<SamplerSoundPoint*> (point) != nullptr)
            ++count;
        else if (auto* multi = dynamic_cast<MultiPoint*> (point))
            count += countSamplerPoints (multi->subLayer());
    }

    return count;
}

void SamplerSoundPointLoader::runPass()
{
    numLoaded = 0;
    numToLoad = 0;

    for (auto* layer : synth->layers)
        numToLoad += countSamplerPoints (*layer);

    {
        const juce::ScopedLock sl (monolithLock);
        if (synth->monolithBuffer == nullptr)
            synth->loadMonolith (synth->getMonolithPath());
    }

    if (! threadShouldExit())
    {
        synth->setLoadingProgress (0.5f, false);

        for (auto* layer : synth->layers)
        {
            loadLayer (*layer);

            if (threadShouldExit())
                break;
        }
    }

    {
        const juce::ScopedLock sl (monolithLock);
        synth->monolithBuffer.reset(); // every point holds its own copy by now
    }

    // Complete means complete: the monolith is gone before anyone hears "1.0".
    if (! threadShouldExit())
        synth->setLoadingProgress (1.0f, true);

    // Also reached when the pass was cut short, so that nobody keeps waiting for it.
    passDone.signal();
}

void SamplerSoundPointLoader::loadLayer (SoundLayer& layer)
{
    const auto points = layer.points; // the walk never sees the array change under it

    for (auto* point : points)
    {
        if (auto* sampler = dynamic_cast<SamplerSoundPoint*> (point))
        {
            // The exchange lets just one caller load a point; a later pass skips the load but
            // still counts the point.
            if (! sampler->loadStarted.exchange (true))
                sampler->loadSample();

            advanceProgress();
        }
        else if (auto* multi = dynamic_cast<MultiPoint*> (point))
        {
            loadLayer (multi->subLayer());
        }

        if (threadShouldExit())
            return;
    }
}

void SamplerSoundPointLoader::advanceProgress()
{
    if (numToLoad == 0)
        return;

    ++numLoaded;
    // With four points the first brings 0.625; the cap holds progress at 1 should more points turn
    // up than were counted.
    synth->setLoadingProgress (0.5f + 0.5f * juce::jmin ((float) numLoaded / (float) numToLoad, 1.0f), true);
}
