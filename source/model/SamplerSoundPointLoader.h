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

    int numLoaded = 0;
    int numToLoad = 0;
    PointSynthesizer* synth;
    juce::CriticalSection monolithLock;

private:
    void runPass();
    void loadLayer (SoundLayer& layer);
    void advanceProgress();
    static int countSamplerPoints (const SoundLayer& layer);
};
