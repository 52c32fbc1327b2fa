#pragma once

#include "Enumerations.h"
#include "SampleFrames.h"
#include "SoundPoint.h"

struct SliceStream;

/** The frames a sampler point plays, shared by the point and every player reading them. Either
    it owns its frames (a point with a file of its own), or it is a view of a slice of a larger
    decoded block (the monolith) that it keeps alive: no copy, and the block's memory lives exactly
    as long as some view of it does.

    Threads: made and filled by the loader thread, published to its point with the point's
    `loaded` flag (release), read-only afterwards and read by players on the audio thread. A
    player takes a reference when its note starts and hands it to the release queue when it ends,
    so the last reference, and with it the frames, is never let go of on the audio thread. */
struct SampleData : public juce::ReferenceCountedObject
{
    using Ptr = juce::ReferenceCountedObjectPtr<SampleData>;

    /** Owns numFrames float frames of its own, cleared, to fill through `owned`. */
    SampleData (int numChannels, int numFrames) : owned (numChannels, numFrames), frames (owned) { owned.clear(); }

    /** Refers to `view`, frames that `owner` keeps. */
    SampleData (juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> owner, SampleFrames view)
        : frames (std::move (view)),
          keepAlive (std::move (owner))
    {
    }

    /** Refers to `view`, frames of a streamed monolith that `owner` keeps: frames [offset,
        offset + the view's length) of `stream`, of which a player reads only what is ready. */
    SampleData (juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> owner, SampleFrames view,
                SliceStream* sliceStream, int offsetInStream)
        : frames (std::move (view)),
          stream (sliceStream),
          streamOffset (offsetInStream),
          keepAlive (std::move (owner))
    {
    }

    juce::AudioBuffer<float> owned; // empty for a view
    const SampleFrames frames;
    SliceStream* const stream = nullptr; // null when every frame is in memory
    const int streamOffset = 0;

private:
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> keepAlive;
};

/** A point that plays a region of recorded sample data, taken from the instrument's monolith or
    from a file of its own. The audio thread reads its data only after seeing `loaded`. */
class SamplerSoundPoint : public SoundPoint, private juce::AsyncUpdater
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SamplerSoundPoint>;

    SamplerSoundPoint (SoundLayer* owningLayer, juce::ValueTree soundNode);
    ~SamplerSoundPoint() override;

    bool appliesToNote (int note) override { return isLoaded(); }
    bool appliesToChannel (int channel) override { return true; }
    void createPlayers (PlayerMaker& maker) override { maker.makePlayer (*this); }

    bool isLoaded() const noexcept { return loaded.load (std::memory_order_acquire); }

    /** Publishes the point's frames (its RMS level given: see RmsAccumulator) and marks it loaded. Once per
        point, by the sample loader; the point's node learns of it on the message thread. */
    void publishSample (SampleData::Ptr data, int numFrames, float rms, bool fromOwnFile);

    //--- Loader thread writes, then publishes with `loaded` (release); others read after it.
    std::atomic<bool> loadStarted { false };
    std::atomic<bool> loaded { false };
    std::atomic<bool> loadedFromOwnFile { false };
    //--- The point's node: message thread. Scalar copies: any thread.
    ConstrainedCachedValue<juce::String> path;
    ConstrainedCachedValue<int> sourceSampleRate;
    ConstrainedCachedValue<bool> usingMonolith;
    ConstrainedCachedValue<int> rootMidiNote;
    ConstrainedCachedValue<int> rootMidiVelocity;
    ConstrainedCachedValue<double> maxSampleLengthSeconds;
    ConstrainedCachedValue<int> monolithStartSample;
    ConstrainedCachedValue<int> monolithEndSample;
    ConstrainedCachedValue<int> startSample;
    ConstrainedCachedValue<int> endSample;
    ConstrainedCachedValue<float> loopCrossfadeSeconds;
    ConstrainedCachedValue<float> loopStart;
    ConstrainedCachedValue<float> loopEnd;
    ConstrainedCachedValue<LoopMode> loopMode;
    // The loop belongs to the recording (an imported instrument's): the "Loop Tails" parameter
    // leaves this point's loop mode alone.
    ConstrainedCachedValue<bool> ownLoop;
    // The recording's level as our tools measured it when they wrote the set: what a streamed
    // point normalises with, as its frames are not all read when it opens. 0 when not written.
    ConstrainedCachedValue<float> storedRmsLevel;

    /** Replaces the level a streamed point was published with (that of its recording's first
        moments) by the whole recording's, once measured: notes started from then on use it.
        Loader thread, after publishSample. */
    void correctLevel (float rms) noexcept;

    /** The recording's level (see RmsAccumulator); 0 for silence. Any thread, once isLoaded(). */
    float getRmsLevel() const noexcept { return rmsLevel.load (std::memory_order_relaxed); }

    //--- Written by the loader before `loaded`; read only after isLoaded().
    int numLoadedSamples = 0;
    SampleData::Ptr sample;

private:
    std::atomic<float> rmsLevel { 0.0f }; // the loader may correct it while voices play

    void installLoopConstraints();
    void handleAsyncUpdate() override;

    JUCE_DECLARE_NON_COPYABLE (SamplerSoundPoint)
};
