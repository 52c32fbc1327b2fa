#pragma once

#include "JuceHeaders.h"

class PointSynthesizer;
class SoundLayer;

/** The background thread that reads a mapping's monolith and fills its sampler points, one pass
    per mapping load. It checks for a request to exit between monolith blocks and between
    points, so stopping it never has to wait for a whole monolith. */
class SamplerSoundPointLoader : public juce::Thread
{
public:
    explicit SamplerSoundPointLoader (PointSynthesizer& synth);
    ~SamplerSoundPointLoader() override;

    void run() override;

    /** Marks a pass as running; the owner calls it before starting the thread. */
    void beginPass() { passDone.reset(); }

    /** Waits until the running pass (if any) has ended. */
    bool waitForPass (int timeoutMilliseconds) const { return passDone.wait ((double) timeoutMilliseconds); }

    int numLoaded = 0;
    int numToLoad = 0;
    PointSynthesizer* synth;
    juce::CriticalSection monolithLock;

private:
    // Signalled when a pass ends, after the monolith is released and the last progress sent.
    juce::WaitableEvent passDone { true };

    void runPass();
    void loadLayer (SoundLayer& layer);
    void advanceProgress();
    static int countSamplerPoints (const SoundLayer& layer);
};
