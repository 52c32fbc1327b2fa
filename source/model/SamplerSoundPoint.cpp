/*
 * Binds a sample point's node to cached values, keeps its loop inside the sample region and hands
 * loaded frames from the loader to the other threads. The constructor installs constrainers
 * through which loop start, loop end and crossfade limit one another. Later publishSample stores
 * the frames and level, queues a message-thread update and sets `loaded` last. handleAsyncUpdate
 * then brings the node up to date, and correctLevel may replace the level afterwards.
 */
#include "SamplerSoundPoint.h"

#include "LoopRule.h"
#include "MappingNumbers.h"
#include "SoundLayer.h"

SamplerSoundPoint::SamplerSoundPoint (SoundLayer* owningLayer, juce::ValueTree soundNode)
    : SoundPoint (owningLayer, soundNode),
      path (soundNode, Ids::path, nullptr, {}),
      sourceSampleRate (soundNode, MappingNumbers::sourceSampleRate),
      usingMonolith (soundNode, Ids::usingMonolith, nullptr, false),
      rootMidiNote (soundNode, MappingNumbers::rootMidiNote),
      rootMidiVelocity (soundNode, Ids::rootMidiVelocity, nullptr, 0),
      maxSampleLengthSeconds (soundNode, MappingNumbers::maxSampleLengthSeconds),
      monolithStartSample (soundNode, MappingNumbers::monolithStartSample),
      monolithEndSample (soundNode, MappingNumbers::monolithEndSample),
      startSample (soundNode, MappingNumbers::startSample),
      endSample (soundNode, MappingNumbers::endSample),
      loopCrossfadeSeconds (soundNode, MappingNumbers::loopCrossfadeSeconds),
      loopStart (soundNode, MappingNumbers::loopStart),
      loopEnd (soundNode, MappingNumbers::loopEnd),
      loopMode (soundNode, Ids::loopMode, nullptr, LoopMode::loopOff),
      ownLoop (soundNode, Ids::ownLoop, nullptr, false),
      storedRmsLevel (soundNode, MappingNumbers::storedRmsLevel)
{
    sourceSampleRate.countChangesIn (changes);
    rootMidiNote.countChangesIn (changes);
    loopCrossfadeSeconds.countChangesIn (changes);
    installLoopConstraints();
}

SamplerSoundPoint::~SamplerSoundPoint()
{
    // Withdraws an update that publishSample may have queued, so that handleAsyncUpdate does not
    // run on a point being destroyed.
    cancelPendingUpdate();
}

// The constrainers capture `this`, which stays valid because the point cannot be copied and owns
// the values that hold them.
void SamplerSoundPoint::installLoopConstraints()
{
    // Region bounds in seconds; they only exist while the point knows its sample rate.
    struct Region
    {
        bool known;
        float start, end;
    };

    const auto region = [this]() -> Region
    {
        // A rate of 0 or less counts as unknown, which also avoids dividing by it.
        const auto rate = (float) sourceSampleRate.get();
        if (! (rate > 0.0f))
            return { false, 0.0f, 0.0f };

        return { true, (float) startSample.get() / rate, (float) endSample.get() / rate };
    };

    const auto r = region();
    if (r.known)
    {
        // By default the loop is the region less a crossfade at each end: a region of 1 to 3 s
        // with 0.1 s gives 1.1 to 2.9 s.
        const auto x = loopCrossfadeSeconds.get();
        loopStart.setDefault (r.start + x);
        loopEnd.setDefault (r.end - x);
    }

    // Each within its range first, then within the region and the other loop values.
    loopStart.setConstrainer (
        [this, region, inRange = MappingNumbers::loopStart.constrainer<float>()] (float v)
        {
            v = inRange (v);
            const auto reg = region();
            // With a region of 1 to 3 s, a crossfade of 0.1 s and a loop end of 2.5 s, 0.5 becomes
            // 1.1 and 2.8 becomes 2.5. Without a known rate `lo` is `v` itself, so only the
            // value's own range applies.
            const auto lo = reg.known ? reg.start + loopCrossfadeSeconds.get() : v;
            if (v < lo)
                return lo;
            return juce::jmin (v, juce::jmax (loopEnd.get(), lo));
        });

    loopEnd.setConstrainer (
        [this, region, inRange = MappingNumbers::loopEnd.constrainer<float>()] (float v)
        {
            v = inRange (v);
            // The loop start is a floor even when the rate is unknown.
            const auto start = loopStart.get();
            if (v < start)
                return start;

            const auto reg = region();
            if (! reg.known)
                return v;

            // The inner maximum keeps the upper limit from falling below the loop start. For a
            // region ending at 3 s, a crossfade of 0.1 s and a start of 1.1 s, 2.95 becomes 2.9.
            return juce::jmin (v, juce::jmax (reg.end - loopCrossfadeSeconds.get(), start));
        });

    loopCrossfadeSeconds.setConstrainer (
        [this, region, inRange = MappingNumbers::loopCrossfadeSeconds.constrainer<float>()] (float v)
        {
            v = inRange (v);
            if (v < 0.0f)
                return 0.0f;

            const auto reg = region();
            if (! reg.known)
                return v;

            // The crossfade must fit before the loop start and after the loop end. In a region of
            // 1 to 3 s with a loop of 1.2 to 2.9 s, asking for 0.5 leaves 0.2 before and 0.1
            // after, so 0.1 results. `v` is already part of `before`, so the result never exceeds
            // the request.
            const auto before = juce::jmin (juce::jmax (loopStart.get() - reg.start, 0.0f), v);
            const auto after = juce::jmax (reg.end - loopEnd.get(), 0.0f);
            // Never longer than a loop; a point without one keeps its value (its loop defaults hang on it).
            return LoopRule::isLoop (loopStart.get(), loopEnd.get())
                       ? juce::jmin (before, after, loopEnd.get() - loopStart.get())
                       : juce::jmin (before, after);
        });
}

void SamplerSoundPoint::publishSample (SampleData::Ptr data, int numFrames, float rms, bool fromOwnFile)
{
    sample = std::move (data);
    // Limited to the frames that exist; null data gives 0, yet the point is still marked loaded.
    numLoadedSamples = sample != nullptr ? juce::jlimit (0, sample->frames.getNumSamples(), numFrames) : 0;
    // A NaN, infinite or negative level is stored as 0, the value for silence.
    rmsLevel.store (std::isfinite (rms) && rms > 0.0f ? rms : 0.0f, std::memory_order_relaxed);
    // Set before the update is triggered, as handleAsyncUpdate branches on it.
    loadedFromOwnFile.store (fromOwnFile, std::memory_order_relaxed);
    triggerAsyncUpdate();
    loaded.store (true, std::memory_order_release); // data complete before the audio thread may see it
}

void SamplerSoundPoint::correctLevel (float rms) noexcept
{
    // An unusable measurement leaves the published level alone, where publishSample would store 0.
    if (std::isfinite (rms) && rms > 0.0f)
        rmsLevel.store (rms, std::memory_order_relaxed);
}

void SamplerSoundPoint::handleAsyncUpdate()
{
    if (loadedFromOwnFile.load (std::memory_order_relaxed))
    {
        // What the loader learnt from the file, written by the thread that owns the tree.
        sourceSampleRate.setValue (sourceSampleRate.get(), nullptr);
        startSample.setValue (startSample.get(), nullptr);
        endSample.setValue (endSample.get(), nullptr);
    }

    // Sent after every publish, from a file or the monolith, to tell the tree's listeners even
    // though noteVel itself has not changed.
    state.sendPropertyChangeMessage (Ids::noteVel);
}
