#pragma once

#include "model/SamplerSoundPoint.h"
#include "SampleStorage.h"

#include <functional>
#include <vector>

class PointFiller;
class SoundLayer;

/** The background thread that fills a mapping's sampler points, one pass per load: it decodes the
    monolith once, gives each point a view of its slice (or the frames of its own file) and lets
    go of the monolith, which then lives as long as some point or player uses it. It checks for a
    request to stop between monolith blocks and between points, so stopping never waits for a
    whole monolith. */
class SampleLoader : private juce::Thread
{
public:
    /** Receives the pass's progress (0..1) on the loader thread. 1 arrives once every point is
        filled or given up and the pass holds no monolith any more. */
    using ProgressCallback = std::function<void (float)>;

    explicit SampleLoader (ProgressCallback onProgress);
    ~SampleLoader() override;

    /** Stops a running pass and starts one over these points, reading `monolithPath`. The list is
        kept until the next load or the loader's end, so points are never let go of on the loader
        thread. Not the loader thread. */
    void load (std::vector<SamplerSoundPoint::Ptr> points, const juce::String& monolithPath);

    /** Where the next loads keep their recordings. Not the loader thread. */
    void setStreaming (const StreamingOptions& options);

    /** The monolith the last pass streams, or null when it decoded it whole. Not the audio thread. */
    StreamedMonolith::Ptr getStreamedMonolith() const;

    /** Stops a running pass; its points keep whatever they were given. Not the loader thread. */
    void stop();

    /** Waits until the running pass (if any) has ended; true when it has. Not the loader thread. */
    bool waitForPass (int timeoutMilliseconds) const { return passDone.wait ((double) timeoutMilliseconds); }

    /** Why the last pass filled no monolith point (the monolith refused as too large for the
        memory or the frame limit, unreadable, not a file) or no point at all, or empty. Any
        thread. */
    juce::String getProblem() const;

    /** True while the pass measures the levels of streamed recordings the set does not say
        (notes play meanwhile, at their first moments' level). Any thread. */
    bool isMeasuringLevels() const noexcept { return measuringLevels.load(); }

    /** What the last pass's set lacks although it loaded: recordings its monolith, decoded whole,
        holds only in part or not at all (the file ends early or some of its frames do not
        decode). The set plays on, silent there. Empty when nothing is missing. Any thread. */
    juce::String getDamage() const;

    /** Every sampler point of a layer, those inside multi points included. */
    static void collectSamplerPoints (const SoundLayer& layer, std::vector<SamplerSoundPoint::Ptr>& out);

private:
    void run() override;
    void runPass();
    void report (float progress);
    /** Streams the monolith for the points when the options say so; null to decode it whole
        (or when refused: then `problem` says why). */
    std::unique_ptr<PointFiller> openStreamed (const juce::File& monolithFile, const StreamingOptions& options,
                                               const std::vector<juce::Range<int>>& ranges, bool& refused);
    /** The monolith slice of every point this pass fills from the monolith. */
    std::vector<juce::Range<int>> monolithRanges() const;
    void setProblem (const juce::String& why);
    /** Measures the levels left for after the points were filled and gives them to the points. */
    void measureDeferredLevels (const juce::File& monolithFile);

    ProgressCallback progress;

    //--- Written while the thread is stopped, read by the pass.
    std::vector<SamplerSoundPoint::Ptr> points;
    juce::String monolithPath;

    //--- The pass: streamed recordings whose level waits for a pass over the monolith.
    std::vector<juce::Range<int>> deferredLevels;
    std::atomic<bool> measuringLevels { false };

    // Signalled when a pass ends, after the monolith is let go of and the last progress sent.
    juce::WaitableEvent passDone { true };

    //--- Written by any thread but the loader's, read by the pass.
    StreamingOptions streaming;
    mutable juce::SpinLock streamingLock;

    //--- Written by the pass (cleared by load), read by any thread.
    juce::String problem, damage;
    StreamedMonolith::Ptr streamed;
    mutable juce::SpinLock problemLock;
};
