#pragma once

#include "engine/PointSynthesizer.h"

#include <cctype>
#include <string>
#include <vector>

/** Drives a synthesizer like a host: timed MIDI events, rendered in fixed blocks. */
struct TimedEvent
{
    int sample;
    juce::MidiMessage message;
};

juce::AudioBuffer<float> render (PointSynthesizer& synth, const std::vector<TimedEvent>& events, int numSamples,
                                 int blockSize = 512, int numChannels = 2);

/** Frequency from positive-going zero crossings, interpolated, over [start, start + length). */
double measureFrequency (const juce::AudioBuffer<float>& buffer, int channel, int start, int length, double sampleRate);

float peak (const juce::AudioBuffer<float>& buffer, int start, int length);

/** Amplitude of the component at `hz` in [start, start + length) of a channel (one DFT bin,
    Hann window); best when the window holds many periods. */
double toneAmplitude (const juce::AudioBuffer<float>& buffer, int channel, int start, int length, double hz, double sampleRate);

/** Level in dB (20 log10) of an amplitude, -200 for silence. */
double decibels (double amplitude);

inline juce::MidiMessage controllerChange (int number, int value, int channel = 1)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}
float rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int length);
bool allFinite (const juce::AudioBuffer<float>& buffer);

/** The largest sample difference between two renders, over the channels and length they share. */
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

inline juce::MidiMessage noteOn (int note, int velocity = 100, int channel = 1)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
}

inline juce::MidiMessage noteOff (int note, int channel = 1)
{
    return juce::MidiMessage::noteOff (channel, note);
}

inline juce::MidiMessage pedal (bool down, int channel = 1)
{
    return juce::MidiMessage::controllerEvent (channel, 64, down ? 127 : 0);
}

/** A readable gtest parameter name from a description. */
inline std::string testName (const char* description)
{
    std::string out;
    for (const char* c = description; *c != 0; ++c)
        out += std::isalnum ((unsigned char) *c) ? *c : '_';
    return out;
}
