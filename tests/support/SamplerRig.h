#pragma once

#include "engine/SamplerSoundPlayer.h"
#include "support/Rendering.h"
#include "support/SampleFixtures.h"

/** A host play head that reports one tempo. */
struct FixedTempo : juce::AudioPlayHead
{
    explicit FixedTempo (double bpmToReport) : bpm (bpmToReport) {}
    juce::Optional<PositionInfo> getPosition() const override;
    double bpm;
};

/** A synthesizer playing one "Note On" sampler point built from the recording. */
struct SamplerRig
{
    SamplerRig (const juce::AudioBuffer<float>& recording, double sourceRate, double outputRate, int root,
                const kit::Properties& props = {}, juce::AudioPlayHead* playHead = nullptr, int bitsPerSample = 24);

    /** Starts the note at once and returns its player, or null when none started. */
    SamplerSoundPlayer* start (int note, float velocity = 1.0f);

    juce::AudioBuffer<float> play (const std::vector<TimedEvent>& events, int numSamples, int channels = 2);

    void setting (const juce::Identifier& id, const juce::var& value);

    TempFolder dir;
    PointSynthesizer synth;
};

/** The largest difference between neighbouring samples of one channel in [start, end). */
float largestStep (const juce::AudioBuffer<float>& b, int channel, int start, int end);
