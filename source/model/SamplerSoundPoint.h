#pragma once

#include "Enumerations.h"
#include "SoundPoint.h"

/** Sample data shared between a sampler point and the players reading it. */
struct SampleData : public juce::ReferenceCountedObject
{
    using Ptr = juce::ReferenceCountedObjectPtr<SampleData>;

    SampleData (int numChannels, int numFrames) : buffer (numChannels, numFrames) {}

    juce::AudioBuffer<float> buffer;
};

/** A point that plays a region of recorded sample data, taken from the instrument's monolith or
    from a file of its own. The audio thread reads its data only after seeing `loaded`. */
class SamplerSoundPoint : public SoundPoint, private juce::AsyncUpdater
{
public:
    SamplerSoundPoint (SoundLayer* owningLayer, juce::ValueTree soundNode);
    ~SamplerSoundPoint() override;

    bool appliesToNote (int note) override { return isLoaded(); }
    bool appliesToChannel (int channel) override { return true; }
    using SoundPoint::createPlayers;
    void createPlayers (VoicePoint& voice, float velocity, PlayerSink& out) override;

    bool isLoaded() const noexcept { return loaded.load (std::memory_order_acquire); }

    /** Fills the point from the monolith or its own file. Loader thread. */
    void loadSample();

    /** Copies the point's frames out of the synthesizer's monolith buffer. Loader thread. */
    void loadFromMonolith();

    /** The file the point reads from, or empty when nothing exists there. */
    juce::String resolvePath() const;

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

    //--- Written by the loader before `loaded`; read only after isLoaded().
    int numLoadedSamples = 0;
    float rmsLevel = 0.0f;
    SampleData::Ptr sample;

private:
    void installLoopConstraints();
    void markLoaded (SampleData::Ptr data, int numFrames);
    void handleAsyncUpdate() override;

    JUCE_DECLARE_NON_COPYABLE (SamplerSoundPoint)
};
