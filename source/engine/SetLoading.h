#pragma once

#include "loading/MappingFile.h"
#include "model/SamplerSoundPoint.h"
#include "model/SoundLayer.h"
#include "streaming/StreamedMonolith.h"

#include <functional>

class InstrumentSettings;
class ReleaseQueue;
class SampleLoader;
struct StreamingOptions;

/** Loading a set: the render lock that shields rendering from it, the instrument tree's layers
    rebuilt from the mapping, the sample loader that fills the points, and what the load reports
    (its names, progress, problems, the set's streaming). */
class SetLoading
{
public:
    /** `progressed` hears every progress value, on the thread that sets it (the loader's). */
    SetLoading (InstrumentSettings& settings, juce::ReferenceCountedArray<SoundLayer, juce::CriticalSection>& layers,
                ReleaseQueue& releases, std::function<void (float)> progressed);
    ~SetLoading();

    /** The render lock: held by a mapping load for its whole length, and by every other thread
        that changes voices, players or the rate. The audio thread only tries it and renders
        silence for a block it cannot get, so voices and players need no lock of their own. */
    juce::CriticalSection& getRenderLock() noexcept { return renderLock; }

    //--- Message thread, holding the render lock: the steps of a mapping load.

    /** Notes the mapping's names. */
    void name (const MappingEntry& entry);

    /** Stops the loader's pass, so that the points it fills can be replaced. */
    void stopLoader();

    /** Replaces the preset tree and the layers with the mapping's (a first empty layer when it has
        none) and notes it as the loaded mapping. */
    void replaceLayers (const juce::ValueTree& mapping);

    /** A first empty layer when there is none, so that the instrument always has one to edit. */
    void addLayerIfNone();

    /** Frees the old points and samples and starts filling the new layers' points from the
        monolith. */
    void startLoader (const juce::String& monolithPath);

    /** Ends the loader for good: before teardown, as its thread reports to the synthesizer. */
    void shutDown();

    //--- Any thread.
    juce::String getLoadedMappingName() const;
    juce::String getMonolithPath() const;
    float getProgress() const noexcept { return progress.load (std::memory_order_relaxed); }
    void setProgress (float newProgress) noexcept { progress.store (newProgress, std::memory_order_relaxed); }
    bool waitForPass (int timeoutMilliseconds) const;
    juce::String getProblem() const;
    juce::String getDamage() const;
    bool isMeasuringLevels() const;

    //--- Any thread but the audio thread.
    void setStreaming (const StreamingOptions& options);
    std::int64_t getLateFrames() const;
    bool isStreaming() const;
    StreamedMonolith::Ptr getStreamedMonolith() const;
    juce::String getStreamingProblem() const;

    /** The sampler points the loader fills: set by a mapping load while the loader is stopped
        (message thread), read by the loader thread at the end of its pass. */
    const std::vector<SamplerSoundPoint::Ptr>& getPlacedPoints() const noexcept { return placedPoints; }

private:
    InstrumentSettings& settings;
    juce::ReferenceCountedArray<SoundLayer, juce::CriticalSection>& layers;
    ReleaseQueue& releases;

    juce::CriticalSection renderLock;

    //--- Any thread, under namesLock.
    juce::String monolithPath;
    juce::String loadedMappingName;
    mutable juce::SpinLock namesLock;

    //--- Written by a mapping load while the loader is stopped, read by the loader thread.
    std::vector<SamplerSoundPoint::Ptr> placedPoints;

    //--- Written by the sample loader's thread, read anywhere.
    std::atomic<float> progress { 0.0f };

    //--- Message thread: started by every mapping load.
    std::unique_ptr<SampleLoader> sampleLoader;

    JUCE_DECLARE_NON_COPYABLE (SetLoading)
};
