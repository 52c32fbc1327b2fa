/*
 * Sets a synthesizer's rate, loads the given layers and waits for the loader, so a test can render
 * events straight after construction.
 */
#pragma once

#include "support/InstrumentBuilder.h"
#include "support/Rendering.h"

/** A synthesizer at 48 kHz with an in-memory instrument (oscillators, multis) loaded from layers. */
struct Instrument
{
    static constexpr double rate = 48000.0;

    explicit Instrument (std::initializer_list<juce::ValueTree> layers)
    {
        synth.setCurrentPlaybackSampleRate (rate);
        build::loadInMemory (synth, build::mapping (layers));
    }

    /* Successive calls render the same synthesizer, so voices and settings carry over from one to
       the next. */
    juce::AudioBuffer<float> play (const std::vector<TimedEvent>& events, int numSamples)
    {
        return render (synth, events, numSamples);
    }

    void setting (const juce::Identifier& id, const juce::var& value)
    {
        synth.settings.settings.setProperty (id, value, nullptr);
    }

    PointSynthesizer synth;
};
